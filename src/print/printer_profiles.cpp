/*
 * Finds printer ICC profiles on disk and turns them into named entries for a menu. Candidates come
 * from the user's added paths and then from the standard colour folders; describe filters them by
 * their header, and profiles drops repeated names and sorts the rest with nameOrder. Nothing is
 * cached, so each listing walks the folders and reads the files again. Files that can't be used
 * are passed over silently in a listing, while check gives a reason for a single file.
 */
#include "print/printer_profiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lcms2.h>

#include <QString>

#include "platform/files.h"

namespace k58::SoftProof {

namespace {

// Profiles are well under this; a file past it is not parsed at all.
constexpr std::uint64_t kProfileLimit = 64ull << 20;

// The four header bytes have no terminator, so the length is given. A byte above 0x7f yields an
// empty string, which matches none of the signatures describe looks for.
std::string asciiOf(const char* bytes) {
    std::string s(bytes, 4);
    for (char c : s)
        if (static_cast<unsigned char>(c) > 0x7f) return {};
    return s;
}

std::string descriptionOf(const std::filesystem::path& file) {
    const FileRead read = readFile(file, kProfileLimit);
    if (!read) return {};
    cmsHPROFILE h = cmsOpenProfileFromMem(read->data(), cmsUInt32Number(read->size()));
    if (!h) return {};
    std::string text;
    // The first call only asks for the size, which includes the terminating zero, so 1 or less
    // means there is no text. The second call fills the buffer.
    const cmsUInt32Number n = cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", nullptr, 0);
    if (n > 1) {
        std::string buffer(n, '\0');
        cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", buffer.data(), n);
        text.assign(buffer.c_str());
    }
    cmsCloseProfile(h);
    return text;
}

bool hidden(const std::filesystem::path& p) {
    const std::string name = p.filename().string();
    return !name.empty() && name.front() == '.';
}

// An unset and an empty HOME both give an empty path, which profileFolders tests for, so no
// relative folder gets into the list.
std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::path();
}

// Profile files in a folder and below, in the file system's order.
void walk(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out) {
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                     ec);
    // A folder that doesn't exist ends up here and simply adds nothing.
    if (ec) return;
    for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const std::filesystem::path& p = it->path();
        // Only entries below the folder are tested, not the folder itself, so a start such as
        // ~/.color/icc is still walked. Recursion has to be switched off before the iterator moves
        // on, or it would go down into the hidden folder.
        if (hidden(p)) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        std::string ext = p.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".icc" || ext == ".icm") out.push_back(p);
    }
}

}  // namespace

// Reads just the first 24 bytes, so files of the wrong kind are turned away without being loaded
// whole. In an ICC header the device class is at offset 12 and the colour space at 16, four
// characters each.
std::optional<Header> header(const std::filesystem::path& file) {
    // Checked before opening, so no device is opened at all; opened without waiting (a FIFO
    // put there meanwhile); checked again once open.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char bytes[24];
    std::size_t got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        while (got < sizeof bytes) {
            // A read may return fewer bytes than asked for or be interrupted by a signal, hence
            // the loop. End of file or another error leaves got below 24, and the file is then
            // reported as having no header.
            const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += std::size_t(n);
        }
    ::close(fd);
    if (got < sizeof bytes) return std::nullopt;
    return Header{asciiOf(bytes + 12), asciiOf(bytes + 16)};
}

// There are three outcomes: a problem text, a usable profile, or neither. The last means that the
// file is an ICC profile but not an RGB or CMYK printer profile, so callers need to handle both
// fields being empty.
ProfileCheck check(const std::filesystem::path& file) {
    ProfileCheck c;
    const std::string name = "\u201c" + file.filename().string() + "\u201d";
    const FileRead read = readFile(file, kProfileLimit);
    if (!read) {
        c.problem = read.refused() ? name + " can't be read: " + read.reason : name + " is no longer there";
        return c;
    }
    // An ICC header is 128 bytes long, so shorter files are not handed to lcms.
    cmsHPROFILE h = read->size() >= 128 ? cmsOpenProfileFromMem(read->data(), cmsUInt32Number(read->size())) : nullptr;
    if (!h) {
        c.problem = name + " isn't an ICC profile";
        return c;
    }
    cmsCloseProfile(h);
    c.profile = describe(file);
    return c;
}

std::optional<Profile> describe(const std::filesystem::path& file) {
    const auto h = header(file);
    // Signatures are padded to four characters, so the space in "RGB " is part of the match. The
    // cheap header test comes before descriptionOf, which reads the whole file.
    if (!h || h->cls != "prtr" || (h->space != "RGB " && h->space != "CMYK")) return std::nullopt;
    Profile p;
    p.url = file;
    p.channels = h->space == "CMYK" ? 4 : 3;
    p.name = descriptionOf(file);
    if (p.name.empty()) p.name = file.stem().string();
    return p;
}

// The order matters: when two profiles share a name, profiles keeps the one found first, so the
// user's folders come before the system ones.
std::vector<std::filesystem::path> profileFolders() {
    std::vector<std::filesystem::path> out;
    const std::filesystem::path home = homeFolder();
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome) out.push_back(std::filesystem::path(dataHome) / "icc");
    else if (!home.empty()) out.push_back(home / ".local/share/icc");
    if (!home.empty()) out.push_back(home / ".color/icc");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= list.size()) {
        // Without a further colon find returns npos, and min turns that into the end of the list.
        // For "/usr/local/share:/usr/share" the pieces are 0 to 16 and 17 to 27; start then
        // becomes 28 and the loop ends. Empty pieces, as in "a::b", are skipped.
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start) out.push_back(std::filesystem::path(list.substr(start, end - start)) / "color/icc");
        start = end + 1;
    }
    out.emplace_back("/var/lib/colord/icc");
    return out;
}

std::vector<Profile> profiles(const std::vector<std::string>& added) { return profiles(added, profileFolders()); }

std::vector<Profile> profiles(const std::vector<std::string>& added, const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> candidates;
    // Added files go first, so they win over a profile of the same name in a folder.
    for (const auto& a : added) candidates.emplace_back(a);
    for (const auto& f : folders) walk(f, candidates);
    std::vector<Profile> out;
    std::set<std::string> names;
    for (const auto& c : candidates) {
        auto p = describe(c);
        // insert reports false for a name already taken, which drops the later file.
        if (!p || !names.insert(p->name).second) continue;
        out.push_back(std::move(*p));
    }
    // Names that differ only in case or leading zeros compare as equal; the stable sort leaves
    // those in the order they were found.
    std::stable_sort(out.begin(), out.end(), [](const Profile& a, const Profile& b) { return nameOrder(a.name, b.name); });
    return out;
}

std::string menuTitle(const Profile& profile) {
    return profile.channels == 4 ? profile.name + "  (CMYK)" : profile.name;
}

// Paths are compared as exact text, so another spelling of the same file isn't matched and gives
// the prompt.
std::string menuLabel(const std::vector<Profile>& listed, const std::optional<std::string>& path) {
    if (path)
        for (const Profile& p : listed)
            if (p.url.string() == *path) return p.name;
    return "Choose a profile";
}

std::optional<std::string> rgbProfileName(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    const auto p = describe(*path);
    if (!p || p->channels != 3) return std::nullopt;
    return p->name;
}

// A chosen path is kept as long as it exists, without looking at its contents. Otherwise the first
// profile in name order is used, at the cost of a full folder walk.
std::optional<std::string> profileToProofWith(const std::optional<std::string>& path,
                                              const std::vector<std::string>& added) {
    std::error_code ec;
    if (path && std::filesystem::exists(*path, ec)) return path;
    const auto listed = profiles(added);
    if (listed.empty()) return std::nullopt;
    return listed.front().url.string();
}

// Compares without regard to case and takes runs of digits as numbers, so "Paper 2" comes before
// "Paper 10" although '2' is greater than '1'. Working on digit strings means that a long run
// can't overflow an integer.
bool nameOrder(const std::string& left, const std::string& right) {
    const QString a = QString::fromStdString(left).toCaseFolded(), b = QString::fromStdString(right).toCaseFolded();
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // The runs' values: without leading zeros, the longer is the larger.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            while (x.size() > 1 && x.front() == u'0') x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0') y = y.mid(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (const int c = x.compare(y); c != 0) return c < 0;
            // Equal values may have different lengths, as "07" and "7" do, so each index jumps to
            // the end of its own run.
            i = ei, j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i, ++j;
    }
    // At least one name is used up here, and the one with nothing left comes first. The remainders
    // are compared, not the full lengths, because leading zeros can make i and j differ.
    return a.size() - i < b.size() - j;
}

}  // namespace k58::SoftProof
