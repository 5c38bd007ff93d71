// A minisign key pair made for a test, and the files minisign writes for it: the public-key
// file and detached signatures, each also as the base64 text the build and the manifest carry.
// MinisignSigner writes them itself; MinisignTool has the real minisign tool make them, and
// release_script_run has the release script sign with it.
#pragma once

#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "reports/updates_minisign.h"
#include "util/files.h"

namespace tally::test {

class MinisignSigner {
 public:
  MinisignSigner() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The public-key file's text, and the base64 of it that the build carries.
  std::string public_file() const {
    return "untrusted comment: minisign public key " + minisign_key_id_text(key_id_) + "\n" +
           base64_encode("Ed" + bytes(key_id_) + bytes(public_key_)) + "\n";
  }
  std::string public_key_setting() const { return base64_encode(public_file()); }

  struct Options {
    std::string algorithm = "ED";
    std::string trusted_comment = "timestamp:1767225600\tfile:tallymere";
    bool other_key_id = false;
    bool edit_trusted_comment = false;  // after signing
  };

  // The signature file of the data, as base64 (what a manifest's `signature` holds).
  std::string sign(std::string_view data, const Options& o) const {
    std::string signed_part(data);
    if (o.algorithm == "ED") {
      unsigned char hash[crypto_generichash_BYTES_MAX];
      crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
      signed_part.assign(reinterpret_cast<const char*>(hash), sizeof hash);
    }
    std::string signature = detached(signed_part);
    std::string global = detached(signature + o.trusted_comment);
    auto id = key_id_;
    if (o.other_key_id) id[0] ^= 0xFF;
    const std::string comment =
        o.edit_trusted_comment ? o.trusted_comment + "x" : o.trusted_comment;
    return base64_encode("untrusted comment: signature from minisign secret key\n" +
                         base64_encode(o.algorithm + bytes(id) + signature) +
                         "\ntrusted comment: " + comment + "\n" + base64_encode(global) + "\n");
  }
  std::string sign(std::string_view data) const { return sign(data, Options{}); }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    return std::string(reinterpret_cast<const char*>(a.data()), N);
  }
  std::string detached(const std::string& message) const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key_.data());
    return bytes(sig);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
};

// The minisign tool that scripts/setup installs (Debian package minisign). Tests name it by its
// place rather than find it on PATH, and fail, saying so, when it is missing.
inline constexpr const char* kMinisign = "/usr/bin/minisign";

inline void minisign_require() {
  if (::access(kMinisign, X_OK) != 0)
    throw std::runtime_error(std::string(kMinisign) +
                             " is missing: scripts/setup installs it (Debian package minisign)");
}

// A key pair made by the minisign tool in a folder of the test's, under the names minisign
// gives them by default (so that a folder named .minisign in a home is minisign's own place for
// the secret key), and the tool's signatures of packages.
class MinisignTool {
 public:
  explicit MinisignTool(std::filesystem::path dir) : dir_(std::move(dir)) {
    minisign_require();
    run(std::string(kMinisign) + " -G -W -p '" + path("minisign.pub") + "' -s '" +
        secret_key().string() + "'");
  }

  std::string public_key_setting() const { return base64_encode(read("minisign.pub")); }
  std::filesystem::path secret_key() const { return dir_ / "minisign.key"; }

  // The base64 of the tool's signature file of `data`, with this trusted comment, or with
  // the tool's own (a time stamp and the file's name) when none is given.
  std::string sign(std::string_view data, const std::optional<std::string>& comment) const {
    const std::string package = path("package");
    if (!file_write_atomic(package, data).empty())
      throw std::runtime_error("could not write the package");
    std::string command =
        std::string(kMinisign) + " -S -s '" + secret_key().string() + "' -m '" + package + "'";
    if (comment) command += " -t '" + *comment + "'";
    run(command);
    return base64_encode(read("package.minisig"));
  }

 private:
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::string read(const char* name) const {
    auto text = file_read(dir_ / name);
    if (!text) throw std::runtime_error(std::string("minisign wrote no ") + name);
    return *text;
  }
  static void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
      throw std::runtime_error("failed: " + command);
  }

  std::filesystem::path dir_;
};

// The word before the kind of program a program file marks itself as; it meets a kind only at
// run time, so that no test program carries the shipped program's mark.
inline std::string program_kind_word() { return std::string("tallymere-program") + ':'; }

// The ELF header of a made-up package: its machine (e_machine), word size, byte order, type
// (e_type) and whether its program headers name an interpreter.
struct ElfShape {
  uint16_t machine = 62;
  bool wide = true;  // ELFCLASS64, else ELFCLASS32
  bool big_endian = false;
  uint16_t type = 3;  // ET_DYN; 2 ET_EXEC, 1 ET_REL, 4 ET_CORE
  bool interpreter = true;
  // The libraries a program with an interpreter needs (DT_NEEDED); none: no dynamic section.
  std::vector<std::string> needed{};
  // Entries of another kind (DT_DEBUG) after them, and whether DT_NULL ends the section.
  std::size_t other_entries = 0;
  bool ended = true;
};

// A program for `machine` as the build makes one: a position-independent executable with a
// program interpreter, of the machine's word size (32 bits for EM_386), little-endian.
inline ElfShape elf_program(uint16_t machine) {
  constexpr uint16_t kElf386 = 3;
  return ElfShape{machine, machine != kElf386};
}

// A package as far as the release script reads one: an ELF header of that shape and its
// program headers (PT_PHDR and PT_INTERP, or PT_LOAD and PT_DYNAMIC without an interpreter; with
// needed libraries also a PT_LOAD that loads the file at an address of its own and the
// PT_DYNAMIC of a dynamic section that names them in its string table), then, unless
// `versions` is empty, each version marked as a build marks its own, and the kind of program
// it is ("shipped" as the shipped program marks itself; empty: no mark, as in a test runner).
inline std::string elf_package(const ElfShape& shape, const std::vector<std::string>& versions,
                               const std::string& kind = "shipped") {
  const std::size_t header = shape.wide ? 64 : 52;
  const std::size_t entry = shape.wide ? 56 : 32;
  const std::size_t word = shape.wide ? 8 : 4;  // an address, a place or a size
  const bool dynamic = shape.interpreter && !shape.needed.empty();
  const std::size_t headers = dynamic ? 4 : 2;
  std::string bytes(header + headers * entry, '\0');
  // A number of `size` bytes at `offset`, in the header's byte order.
  const auto put = [&](std::size_t offset, uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
      bytes[offset + (shape.big_endian ? size - 1 - i : i)] =
          static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  // Program header `index`: its type, place in the file, address and size in the file.
  const auto program_header = [&](std::size_t index, uint32_t type, uint64_t offset,
                                  uint64_t address, uint64_t size) {
    const std::size_t at = header + index * entry;
    put(at, type, 4);
    put(at + (shape.wide ? 8 : 4), offset, word);
    put(at + (shape.wide ? 16 : 8), address, word);
    put(at + (shape.wide ? 32 : 16), size, word);
  };
  bytes.replace(0, 4,
                "\x7f"
                "ELF");
  bytes[4] = shape.wide ? 2 : 1;        // EI_CLASS
  bytes[5] = shape.big_endian ? 2 : 1;  // EI_DATA
  bytes[6] = 1;                         // EI_VERSION
  put(16, shape.type, 2);
  put(18, shape.machine, 2);
  put(20, 1, 4);  // e_version
  if (shape.wide) {
    put(32, header, 8);   // e_phoff
    put(52, header, 2);   // e_ehsize
    put(54, entry, 2);    // e_phentsize
    put(56, headers, 2);  // e_phnum
  } else {
    put(28, header, 4);
    put(40, header, 2);
    put(42, entry, 2);
    put(44, headers, 2);
  }
  put(header, shape.interpreter ? 6 : 1, 4);          // PT_PHDR / PT_LOAD
  put(header + entry, shape.interpreter ? 3 : 2, 4);  // PT_INTERP / PT_DYNAMIC
  if (dynamic) {
    // The string table, then the dynamic section: each needed library's place in the table,
    // the table's address and size, and DT_NULL. The file is loaded at an address that is not
    // its place, as a program's is.
    constexpr uint64_t kLoadedAt = 0x400000;
    const std::size_t table = bytes.size();
    std::vector<std::size_t> names;
    bytes += '\0';
    for (const auto& name : shape.needed) {
      names.push_back(bytes.size() - table);
      bytes += name + '\0';
    }
    const std::size_t table_size = bytes.size() - table;
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    const std::size_t section = bytes.size();
    const auto dyn = [&](uint64_t tag, uint64_t value) {
      const std::size_t at = bytes.size();
      bytes.resize(at + 2 * word, '\0');
      put(at, tag, word);
      put(at + word, value, word);
    };
    for (const std::size_t name : names) dyn(1, name);                           // DT_NEEDED
    dyn(5, kLoadedAt + table);                                                   // DT_STRTAB
    dyn(10, table_size);                                                         // DT_STRSZ
    for (std::size_t i = 0; i < shape.other_entries; ++i) dyn(21, 0);            // DT_DEBUG
    if (shape.ended) dyn(0, 0);                                                  // DT_NULL
    program_header(2, 1, 0, kLoadedAt, bytes.size());                            // PT_LOAD
    program_header(3, 2, section, kLoadedAt + section, bytes.size() - section);  // PT_DYNAMIC
  }
  bytes += std::string(4096, '\x01');
  // The word and the version meet only here, so no test program carries a marked version.
  const std::string version_word = "tallymere-version:";
  for (const auto& version : versions)
    bytes += std::string(1, '\0') + version_word + version + '\0';
  if (!kind.empty()) bytes += std::string(1, '\0') + program_kind_word() + kind + '\0';
  return bytes + std::string(4096, '\x02');
}

// The ELF machine of the computer the tests run on, which the program's own platform key names.
inline uint16_t elf_machine_here() {
#if defined(__x86_64__)
  return 62;
#elif defined(__aarch64__)
  return 183;
#elif defined(__i386__)
  return 3;
#else
  return 0;
#endif
}

// scripts/sign-release run as a person making a release runs it: from `home` (which is also
// HOME), with a PATH of the system's own tools only, so the minisign it signs with is
// kMinisign. Its exit status, what it printed (the manifest) and what it said on stderr.
struct ReleaseScriptRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline ReleaseScriptRun release_script_run(const std::filesystem::path& home,
                                           const std::vector<std::string>& args) {
  minisign_require();
  // The source tree is the one whose pages the tests read.
  const auto script = std::filesystem::path(TALLYMERE_UI_SRC).parent_path().parent_path() /
                      "scripts" / "sign-release";
  if (::access(script.c_str(), X_OK) != 0)
    throw std::runtime_error(script.string() + " is missing or not executable");
  const auto quoted = [](const std::string& text) {
    if (text.find('\'') != std::string::npos)
      throw std::runtime_error("an argument with a quote: " + text);
    return "'" + text + "'";
  };
  std::string command = "cd " + quoted(home.string()) +
                        " && /usr/bin/env -i PATH=/usr/bin HOME=" + quoted(home.string()) + " " +
                        quoted(script.string());
  for (const auto& arg : args) command += " " + quoted(arg);
  command += " >" + quoted((home / "sign-release.out").string()) + " 2>" +
             quoted((home / "sign-release.err").string());
  ReleaseScriptRun run;
  const int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = file_read(home / "sign-release.out").value_or("");
  run.err = file_read(home / "sign-release.err").value_or("");
  return run;
}

}  // namespace tally::test
