/*
 * Examines a plugin file through plain reads, without mapping it, and describes the first problem
 * found. encoder_plugin_file_problem goes from cheap facts to deeper ones: file type, ELF header,
 * machine, extent of the segments, then the needed libraries. Each step relies on the ones before
 * it, since the header's fields can be read as native structures only once word size and byte
 * order match, and the segment table only once it is known to lie inside the file.
 */
#include "tools/bumpshot/encoder_plugin_file.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "text/escape_text.h"

namespace {

// Closes the descriptor on every return.
struct Descriptor {
  // Negative when open failed; the destructor then has nothing to close.
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Succeeds only when all `size` bytes were read, so a file that ends early counts as a failure.
// pread leaves the descriptor's position alone, so reads may come in any order.
bool read_at(int fd, void* into, std::size_t size, off_t at) {
  return pread(fd, into, size, at) == static_cast<ssize_t>(size);
}

// An unlisted machine is shown by its number, which is also how an own machine of 0 appears.
std::string machine_name(unsigned machine) {
  switch (machine) {
    case EM_X86_64: return "x86-64";
    case EM_386: return "i386";
    case EM_AARCH64: return "arm64";
    case EM_ARM: return "arm";
    case EM_RISCV: return "riscv";
    case EM_PPC64: return "ppc64";
    case EM_S390: return "s390x";
    case EM_MIPS: return "mips";
    default: return "machine " + std::to_string(machine);
  }
}

// The machine of the running program, read from its own file; 0 when it cannot be read.
unsigned own_machine() {
  const Descriptor self{open("/proc/self/exe", O_RDONLY | O_CLOEXEC)};
  ElfW(Ehdr) header{};
  return self.fd >= 0 && read_at(self.fd, &header, sizeof header, 0) ? header.e_machine : 0;
}

// The sanitizer runtime a library needs that bumpshot was built without, or nullptr.
const char* foreign_runtime(const std::string& needed) {
  const struct {
    const char* prefix;
    bool ours;
  } runtimes[] = {
#if defined(__SANITIZE_ADDRESS__)
    {"libasan.", true},
#else
    {"libasan.", false},
#endif
#if defined(__SANITIZE_THREAD__)
    {"libtsan.", true},
#else
    {"libtsan.", false},
#endif
    {"libhwasan.", false}
  };
  // The prefixes end in a dot, so "libasan.so.8" matches but a longer library name that merely
  // begins with "libasan" does not.
  for (const auto& runtime : runtimes) {
    if (!runtime.ours && needed.starts_with(runtime.prefix)) return runtime.prefix;
  }
  return nullptr;
}

// The libraries a shared object names as needed, read through its dynamic section.
std::vector<std::string> needed_libraries(int fd, const std::vector<ElfW(Phdr)>& segments, off_t size) {
  std::vector<std::string> needed;
  // Dynamic entries hold addresses, not file positions. With a segment at address 0x2000 and
  // offset 0x1000, address 0x2100 lies at 0x1100 in the file. Only the p_filesz bytes are
  // searched, as the rest of a segment in memory has no bytes in the file.
  const auto file_offset = [&](ElfW(Addr) address) -> off_t {
    for (const ElfW(Phdr) & segment : segments) {
      if (segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
          address < segment.p_vaddr + segment.p_filesz) {
        return static_cast<off_t>(address - segment.p_vaddr + segment.p_offset);
      }
    }
    return -1;
  };
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type != PT_DYNAMIC) continue;
    std::vector<ElfW(Dyn)> entries(segment.p_filesz / sizeof(ElfW(Dyn)));
    if (!read_at(fd, entries.data(), entries.size() * sizeof(ElfW(Dyn)), static_cast<off_t>(segment.p_offset)))
      break;
    // A separate first pass, because the DT_NEEDED entries may stand before DT_STRTAB.
    ElfW(Addr) strings = 0;
    for (const ElfW(Dyn) & entry : entries) {
      if (entry.d_tag == DT_STRTAB) strings = entry.d_un.d_ptr;
    }
    const off_t table = file_offset(strings);
    if (table < 0) break;
    for (const ElfW(Dyn) & entry : entries) {
      if (entry.d_tag != DT_NEEDED) continue;
      // One byte less than the array is read, so the name always ends in a zero. A name over 255
      // bytes is cut, which does not matter to a comparison of prefixes.
      char name[256] = {};
      const off_t at = table + static_cast<off_t>(entry.d_un.d_val);
      if (at < size && pread(fd, name, sizeof name - 1, at) > 0) needed.emplace_back(name);
    }
  }
  return needed;
}

}  // namespace

std::string encoder_plugin_file_problem(const std::string& path) {
  const std::string shown = escape_text(path);
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the file type is
  // checked next.
  const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat facts {};
  if (file.fd < 0 || fstat(file.fd, &facts) != 0) return "cannot read " + shown + ": " + std::strerror(errno);
  if (!S_ISREG(facts.st_mode)) return shown + " is not a regular file";
  ElfW(Ehdr) header{};
  if (!read_at(file.fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return shown + " is not a shared library (no ELF header)";
  }
  constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  constexpr unsigned char kData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  const unsigned machine = own_machine();
  // An own machine of 0 means it could not be read, and the comparison of machines is then left
  // out.
  if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kData ||
      (machine != 0 && header.e_machine != machine)) {
    // e_machine is looked up only when class and byte order match; in the other byte order its
    // number would be read swapped.
    const std::string theirs = header.e_ident[EI_CLASS] == kClass && header.e_ident[EI_DATA] == kData
                                   ? machine_name(header.e_machine)
                                   : "another word size or byte order";
    return shown + " is built for " + theirs + ", bumpshot for " + machine_name(machine != 0 ? machine : 0);
  }
  // The program headers are read below as an array of ElfW(Phdr), so the entry size must be
  // exactly that.
  if (header.e_type != ET_DYN || header.e_phentsize != sizeof(ElfW(Phdr)))
    return shown + " is not a shared library";
  // Whole: every segment and the section table lie inside the file.
  const off_t size = facts.st_size;
  // e_phnum is a 16-bit field, which bounds this allocation.
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  // `needs` grows to the furthest byte the headers refer to. It starts at the end of the program
  // header table: 9 entries of 56 bytes at offset 64 give 64 + 504 = 568.
  off_t needs = static_cast<off_t>(header.e_phoff + segments.size() * sizeof(ElfW(Phdr)));
  if (needs <= size && !read_at(file.fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)),
                                static_cast<off_t>(header.e_phoff))) {
    // read_at also fails on a short read, which sets no errno; EIO stands in when errno is 0.
    return "cannot read " + shown + ": " + std::strerror(errno != 0 ? errno : EIO);
  }
  // When the table itself runs past the end, `segments` was never read and the size just found is
  // reported.
  if (needs <= size) {
    for (const ElfW(Phdr) & segment : segments) {
      needs = std::max(needs, static_cast<off_t>(segment.p_offset + segment.p_filesz));
    }
    if (header.e_shoff != 0)
      needs = std::max(needs, static_cast<off_t>(header.e_shoff + header.e_shnum * header.e_shentsize));
  }
  if (needs > size) {
    return shown + " is cut short: " + std::to_string(size) + " bytes where its headers need " +
           std::to_string(needs);
  }
  for (const std::string& library : needed_libraries(file.fd, segments, size)) {
    if (foreign_runtime(library) != nullptr) {
      return shown + " is a sanitizer build (it needs " + escape_text(library) + "), bumpshot is not";
    }
  }
  return "";
}
