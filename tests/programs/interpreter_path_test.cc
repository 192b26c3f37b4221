// SPDX-License-Identifier: MIT
// COMSPEC names its interpreter by an absolute path: a bare or relative name is never
// looked for along PATH or in the current directory, so a program planted there under
// that name does not run; the run ends as for an interpreter that cannot start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti::testing {
namespace {

TEST(InterpreterPath, ARelativeComspecNeverRunsAPlantedProgram) {
  // A stand-in that would list an image and leave a mark, were it ever started.
  const std::string planted =
      "#!/bin/sh\ntouch PLANTED.RAN\nprintf 'X.V9\\r\\n' > '" + kListing + "'\n";
  for (const std::string comspec : {"cmd", "./cmd", "sub/cmd", "sub\\cmd", "CMD"}) {
    SCOPED_TRACE(comspec);
    ScratchDir scratch;
    write_script(scratch / "cmd", planted);
    write_script(scratch / "CMD", planted);
    std::filesystem::create_directory(scratch / "sub");
    write_script(scratch / "sub/cmd", planted);
    write_file(scratch / "X.V9", "not read");
    auto before = walk_tree(scratch.path());
    ProgramResult result = run_program(
        {.program = unspool_binary(), .args = {"x"}, .directory = scratch.path(),
         .environment = {{"COMSPEC", comspec}, {"PATH", scratch.path() + ":.:/usr/bin:/bin"}}});
    EXPECT_EQ(masked_address(result.output),
              kUnspoolStart +
                  "\r\nIllegal function call in line 0 of module UNSPOOL  at address ####:####\r\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(paths_added(scratch.path(), before), std::vector<std::string>{})
        << "the planted program ran";
  }
}

}  // namespace
}  // namespace ti::testing
