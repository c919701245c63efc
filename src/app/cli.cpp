#include "app/cli.h"

#include "platform/text_number.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <QString>
#include <QUrl>

namespace k58::cli {

namespace {
std::vector<std::string>& storage() {
    static std::vector<std::string> args;
    return args;
}
}  // namespace

const std::vector<std::string>& arguments() { return storage(); }
void setArguments(std::vector<std::string> args) { storage() = std::move(args); }

int indexOf(std::string_view flag) {
    const auto& args = arguments();
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == flag) return int(i);
    return -1;
}

bool has(std::string_view flag) { return indexOf(flag) >= 0; }

std::optional<std::string> value(std::string_view flag) {
    const auto& args = arguments();
    int i = indexOf(flag);
    if (i < 0 || size_t(i) + 1 >= args.size()) return std::nullopt;
    return args[size_t(i) + 1];
}

std::vector<std::string> values(std::string_view flag) {
    const auto& args = arguments();
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag) out.push_back(args[i + 1]);
    return out;
}

std::filesystem::path absolutePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? std::filesystem::path(path) : p;
}

QUrl fileURL(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(absolutePath(path).string())); }

void fail(std::string_view message) {
    std::fflush(stdout);
    std::string line = "error: ";
    line.append(message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::exit(1);
}

void warn(std::string_view message) {
    std::string line = "warning: ";
    line.append(message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::optional<std::int64_t> parseInteger(std::string_view text) { return parseDecimalInteger(text); }

std::optional<double> parseNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // strtod skips leading spaces; the whole text must be the number.
    if (text.front() == ' ' || text.front() == '\t' || text.front() == '\n') return std::nullopt;
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return v;
}

}  // namespace k58::cli
