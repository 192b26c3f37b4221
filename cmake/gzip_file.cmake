# SPDX-License-Identifier: MIT
# Compresses one file the way Debian wants its manual pages and changelogs: the best
# compression, and no name or time stamp in the header (gzip -9n), so that two builds
# give the same bytes.
#   cmake -DGZIP=/bin/gzip -DINPUT=docs/unspool.1 -DOUTPUT=man/unspool.1.gz -P gzip_file.cmake
execute_process(COMMAND "${GZIP}" -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}.tmp"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "gzip ${INPUT} failed")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
