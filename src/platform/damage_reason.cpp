#include "platform/damage_reason.h"

#include "platform/name_text.h"
#include "platform/video.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string_view>
#include <system_error>

namespace k58 {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool rawName(const fs::path& file) {
    static constexpr std::array<std::string_view, 20> raws = {".dng", ".cr2", ".cr3", ".nef", ".nrw", ".arw", ".srf",
                                                              ".sr2", ".raf", ".orf", ".rw2", ".pef", ".srw", ".x3f",
                                                              ".3fr", ".iiq", ".erf", ".kdc", ".mos", ".rwl"};
    const std::string ext = lower(file.extension().string());
    return std::find(raws.begin(), raws.end(), ext) != raws.end();
}

std::string asciiOnly(std::string_view s) {
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x80) out += c;
    return out;
}

// A name in another character set (Latin-1 from an old Windows disk or archive) reaches us
// with U+FFFD in place of its letters, so the file looks missing though it is there.
bool missingForItsName(const fs::path& file) {
    const std::string wanted = file.filename().string();
    if (wanted.find("\xEF\xBF\xBD") == std::string::npos) return false;
    const std::string skeleton = asciiOnly(wanted);
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isValidUtf8(name) && asciiOnly(name) == skeleton) return true;
    }
    return false;
}

}  // namespace

std::string unreadableReason(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec))
        return missingForItsName(file) ? "Its name isn't UTF-8 text: rename the file "
                                         "(convmv renames a folder's Latin-1 names to UTF-8)."
                                       : "The file is missing.";
    if (!fs::is_regular_file(file, ec)) return "It is not a file.";
    const auto size = fs::file_size(file, ec);
    if (ec) return "The file can't be opened.";
    if (size == 0) return "The file is empty.";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "The file can't be opened (no permission to read it).";
    std::array<unsigned char, 16> head{};
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    const std::size_t got = std::size_t(in.gcount());
    std::array<unsigned char, 16> tail{};
    std::size_t tailGot = 0;
    if (size >= tail.size()) {
        in.clear();
        in.seekg(std::streamoff(size - tail.size()));
        in.read(reinterpret_cast<char*>(tail.data()), std::streamsize(tail.size()));
        tailGot = std::size_t(in.gcount());
    }
    auto endsWith = [&](std::string_view bytes) {
        if (tailGot < bytes.size()) return false;
        return std::equal(bytes.begin(), bytes.end(), tail.begin() + std::ptrdiff_t(tailGot - bytes.size()),
                          [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
    };
    auto tailHas = [&](std::string_view bytes) {
        std::string_view t(reinterpret_cast<const char*>(tail.data()), tailGot);
        return t.find(bytes) != std::string_view::npos;
    };
    const bool jpeg = got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    const bool png = got >= 8 && std::string_view(reinterpret_cast<const char*>(head.data()), 8) == "\x89PNG\r\n\x1a\n";
    const bool tiff = got >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                                   (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
    if (jpeg && !tailHas("\xFF\xD9")) return "The file is cut short: it ends before the picture does.";
    if (png && !endsWith(std::string_view("IEND\xAE\x42\x60\x82", 8))) return "The file is cut short: it ends before the picture does.";
    if (jpeg || png || tiff) return "The picture inside is damaged.";
    if (rawName(file)) return "It isn't a raw file K-58 can read: the file may be damaged or from an unknown camera.";
    if (Video::isVideo(file)) return "It isn't a clip K-58 can read: the file may be damaged, cut short or of another kind.";
    return "It isn't a photo K-58 can read: the file may be damaged or of another kind.";
}

bool refusalGivesNoReason(std::string_view refusal) { return refusal.ends_with("\u201D."); }

std::string whyRefused(const fs::path& file, std::string_view refusal) {
    if (refusalGivesNoReason(refusal)) return unreadableReason(file);
    static constexpr std::string_view afterName = "\u201D: ";
    const auto at = refusal.find(afterName);
    if (at == std::string_view::npos || at + afterName.size() >= refusal.size()) return {};
    std::string why(refusal.substr(at + afterName.size()));
    why[0] = char(std::toupper(static_cast<unsigned char>(why[0])));
    return why;
}

}  // namespace k58
