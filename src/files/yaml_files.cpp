#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <stdexcept>

#include "files/document_sink.hpp"
#include "files/yaml_io.hpp"

namespace Tolvarine::detail {

namespace {

namespace fs = std::filesystem;

thread_local YamlReadBudget* active_budget = nullptr;

[[noreturn]] void throw_open_error(const std::string& path) {
    throw std::runtime_error("failed to open YAML output file: " + escape_invalid_utf8(path));
}

[[noreturn]] void throw_write_error(const std::string& path) {
    throw std::runtime_error("failed to write YAML output file: " + escape_invalid_utf8(path));
}

// Closes the descriptor and removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) {}
    ~TemporaryFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const { return descriptor_; }
    const std::string& path() const { return path_; }
    bool close() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return ::close(descriptor) == 0;
    }
    void release() { path_.clear(); }

private:
    int descriptor_;
    std::string path_;
};

// A name of its own beside the target: the process id and a counter keep concurrent writers apart.
TemporaryFile create_temporary_beside(const fs::path& target, mode_t mode) {
    static std::atomic<unsigned long> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target.string() + ".tmp." + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor >= 0) return TemporaryFile(descriptor, std::move(name));
        if (errno != EEXIST) break;
    }
    return TemporaryFile(-1, std::string());
}

// Closes the descriptor it holds.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// What an open file is when it is not a plain file on disk, or null: the files of /proc and /sys claim to be regular
// but are made up as they are read.
const char* special_file_kind(int descriptor, const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return "a directory";
    if (S_ISFIFO(status.st_mode)) return "a FIFO";
    if (S_ISCHR(status.st_mode)) return "a character device";
    if (S_ISBLK(status.st_mode)) return "a block device";
    if (S_ISSOCK(status.st_mode)) return "a socket";
    if (!S_ISREG(status.st_mode)) return "a special file";
    struct statfs file_system{};
    if (::fstatfs(descriptor, &file_system) == 0) {
        constexpr long proc_magic = 0x9fa0;
        constexpr long sysfs_magic = 0x62656572;
        if (file_system.f_type == proc_magic) return "a file of /proc";
        if (file_system.f_type == sysfs_magic) return "a file of /sys";
    }
    return nullptr;
}

bool read_all(int descriptor, std::string& content) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool write_all(int descriptor, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writing through a link keeps the link: renaming onto it would replace it with a plain file. A link whose target
// does not exist yet (a dangling one) is followed too, so the target is created. Loops end after 40 links, as the
// system's own lookups do.
fs::path link_target(fs::path target) {
    std::error_code error;
    for (int links = 0; links < 40 && fs::is_symlink(target, error); ++links) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

}  // namespace

YamlReadBudget::YamlReadBudget(std::size_t document_bytes)
    : limit_(document_bytes + alias_allowance), remaining_(limit_), previous_(active_budget) {
    active_budget = this;
}

YamlReadBudget::~YamlReadBudget() {
    active_budget = previous_;
}

void charge_yaml_read(std::size_t values) {
    YamlReadBudget* budget = active_budget;
    if (budget == nullptr) return;
    if (values > budget->remaining_) {
        throw_invalid_argument("YAML aliases expand the document beyond " + std::to_string(budget->limit_) + " values");
    }
    budget->remaining_ -= values;
}

void require_valid_path(const std::string& path) {
    require(path.find('\0') == std::string::npos, "file path must not contain NUL characters");
}

YamlFile load_yaml_file(const std::string& path) {
    require_valid_path(path);
    // Opened once, then what was opened is checked: a check of the name before opening could be raced by a FIFO
    // renamed into place. Without blocking, opening a FIFO returns at once; only regular files are then read.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) throw YAML::BadFile(path);
    struct stat status{};
    if (::fstat(file.get(), &status) != 0) throw YAML::BadFile(path);
    if (const char* what = special_file_kind(file.get(), status)) {
        throw YAML::BadFile(path + " (" + what + ", not a regular file)");
    }
    std::string content;
    if (!read_all(file.get(), content)) throw YAML::BadFile(path);
    return {YAML::Load(content), content.size()};
}

void write_text_file(const std::string& path, const std::string& text) {
    require_valid_path(path);
    const fs::path target = link_target(fs::path(path));
    mode_t mode = 0666;
    struct stat existing{};
    if (::stat(target.c_str(), &existing) == 0) {
        // Renaming onto a directory, FIFO or device would destroy it.
        if (!S_ISREG(existing.st_mode)) throw_open_error(path);
        mode = existing.st_mode & 07777;
    }
    if (target.filename().empty()) throw_open_error(path);
    TemporaryFile temporary = create_temporary_beside(target, mode);
    if (temporary.descriptor() < 0) throw_open_error(path);
    // An existing file keeps its permissions; a new one gets the usual ones under the umask.
    if (mode != 0666) ::fchmod(temporary.descriptor(), mode);
    if (!write_all(temporary.descriptor(), text) || ::fsync(temporary.descriptor()) != 0 || !temporary.close()) {
        throw_write_error(path);
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) throw_write_error(path);
    temporary.release();
}

void write_yaml_file(const std::string& path, const YAML::Node& node) {
    write_text_file(path, emit_yaml_document(node) + '\n');
}

std::string escape_invalid_utf8(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = byte(i + k);
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (valid) {
            result.append(text, i, length);
            i += length;
        } else {
            result += "\\x";
            result += hex[lead >> 4];
            result += hex[lead & 0x0F];
            ++i;
        }
    }
    return result;
}

void require_utf8(const std::string& text, const std::string& name) {
    const std::string escaped = escape_invalid_utf8(text);
    require(escaped == text, name + " must be UTF-8 text: " + escaped);
}

}  // namespace Tolvarine::detail
