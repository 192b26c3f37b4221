// SPDX-License-Identifier: MIT
// The floor of an unspool batch: the system calls that unpacking every sector image of a
// directory takes, and nothing else.
//
//   floor_unspool DIR     each DIR/NAME.v9 is unpacked into the directory NAME here
//
// Per image: an open, one read of the whole image, a close; the directory made and
// opened; per file an exclusive create inside it, one gathered write of a 128-byte header
// and the file's runs of data sectors straight from the image in memory, a close. No name
// check, listing, lock, console or check of the image: the header is the first 128 bytes
// of the file descriptor (as many bytes as the real one), and a name the host cannot
// take has its character replaced. The benchmark compares what each tool costs with this;
// it is no unpacker.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cctype>
#include <string>

namespace {

constexpr std::size_t kSector = 256;
constexpr std::size_t kImageRoom = 1 << 20;
constexpr std::size_t kHeader = 128;
constexpr std::size_t kChain = 28, kChainEntries = 76;

unsigned byte(const unsigned char* p, std::size_t at) { return p[at]; }

// One file of the image whose descriptor is at fdr.
void unpack_file(int directory, const unsigned char* image, std::size_t size,
                 const unsigned char* fdr) {
  char name[16] = {};  // ten characters, a '~' and a digit
  std::size_t length = 0;
  while (length < 10 && fdr[length] != ' ') {
    name[length] = std::isalnum(fdr[length]) ? static_cast<char>(fdr[length]) : '_';
    ++length;
  }
  if (length == 0) name[length++] = '_';
  iovec pieces[1 + kChainEntries];
  std::size_t count = 0;
  pieces[count++] = {const_cast<unsigned char*>(fdr), kHeader};
  unsigned done = 0;
  for (std::size_t e = 0; e < kChainEntries; ++e) {
    const unsigned char* entry = fdr + kChain + e * 3;
    const unsigned start = byte(entry, 0) + 256u * (byte(entry, 1) & 0x0Fu);
    const unsigned highest = (byte(entry, 1) >> 4) + 16u * byte(entry, 2);
    if (start == 0) break;
    const std::size_t at = std::size_t{start} * kSector;
    std::size_t bytes = highest >= done ? std::size_t{highest - done + 1} * kSector : 0;
    if (at >= size) bytes = 0;
    else if (bytes > size - at) bytes = size - at;
    if (bytes) pieces[count++] = {const_cast<unsigned char*>(image + at), bytes};
    done = highest + 1;
  }
  // A name taken already (two names alike once mapped) gets a digit at its end.
  int out = ::openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  name[length] = '~';
  for (char digit = '1'; out < 0 && digit <= '9'; ++digit) {
    name[length + 1] = digit;
    out = ::openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (out < 0) return;
  const ssize_t written = ::writev(out, pieces, static_cast<int>(count));
  static_cast<void>(written);  // the floor does not look at what it wrote
  ::close(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  DIR* images = ::opendir(argv[1]);
  if (!images) return 1;
  static unsigned char image[kImageRoom];
  while (const dirent* entry = ::readdir(images)) {
    const std::string name = entry->d_name;
    if (name.size() < 4 || name.compare(name.size() - 3, 3, ".v9") != 0) continue;
    int in = ::openat(::dirfd(images), name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return 1;
    const ssize_t got = ::read(in, image, sizeof image);
    ::close(in);
    if (got < static_cast<ssize_t>(2 * kSector)) return 1;
    const auto size = static_cast<std::size_t>(got);
    std::string base = name.substr(0, name.size() - 3);
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ::mkdir(base.c_str(), 0777);
    int directory = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return 1;
    const unsigned char* index = image + kSector;
    for (std::size_t i = 0; i + 1 < kSector; i += 2) {
      const unsigned fdr = 256u * index[i] + index[i + 1];
      if (fdr == 0) break;
      if ((fdr + 1) * kSector <= size) unpack_file(directory, image, size, image + fdr * kSector);
    }
    ::close(directory);
  }
  ::closedir(images);
  return 0;
}
