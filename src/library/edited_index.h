#pragma once
// Which photos have an edit file, for whole lists at once: one listing of the "Edits" folder
// instead of a file check per photo, so marking thousands of photos edited costs a hash each.
#include <string>
#include <string_view>
#include <unordered_set>

class QUrl;

namespace k58 {

class EditedIndex {
public:
    // The edit files in the "Edits" folder now.
    static EditedIndex snapshot();

    bool contains(const QUrl& photo) const;
    bool containsKey(std::string_view key) const;
    std::size_t size() const { return names_.size(); }

private:
    std::unordered_set<std::string> names_;
};

}  // namespace k58
