#pragma once
// A streaming JSON writer for the catalogue: the file is large (a compact 100,000-photo
// catalogue is tens of megabytes) and written whole at every burst of changes, so it is
// written straight into one string instead of through a document tree. The caller writes
// object members in sorted order. Texts that are not valid UTF-8 are written with U+FFFD in
// place of the bad bytes, so writing never fails.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k58 {

class JsonWriter {
public:
    // `pretty`: one member or item per line, indented by two spaces per level, as nlohmann's
    // dump(2) does; `depth`: the level the first value starts at (for a member written apart).
    explicit JsonWriter(bool pretty, int depth = 0) : pretty_(pretty), baseDepth_(depth) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(std::int64_t number);
    void value(int number) { value(std::int64_t(number)); }
    void value(double number);  // a non-finite number is written as null
    void value(bool b);
    void null();

    template <class List>
    void textList(const List& items) {
        beginArray();
        for (const auto& item : items) value(std::string_view(item));
        endArray();
    }

    std::string& text() { return out_; }
    std::string take() { return std::move(out_); }
    void reserve(std::size_t n) { out_.reserve(n); }

private:
    void open(char c);
    void close(char c);
    void beforeValue();
    void newline(int depth);
    void string(std::string_view text);

    struct Level {
        int count = 0;
    };
    bool pretty_;
    int baseDepth_;
    bool afterKey_ = false;
    std::vector<Level> levels_;
    std::string out_;
};

}  // namespace k58
