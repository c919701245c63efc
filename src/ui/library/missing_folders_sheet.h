#pragma once
// The sheet of folders the catalogue knows that are not where they were: each with its counts,
// its offline copies to edit meanwhile and a way to say where it is now.
#include "ui/controls/sheet.h"

#include <optional>
#include <string>
#include <vector>

#include "library/relink.h"

namespace k58 {

class ModelState;

// Asks where a missing folder is now and reconnects it; false when the user cancelled.
bool askToLocateFolder(ModelState& model, const std::string& missing, QWidget* parent);

class MissingFoldersSheet : public Sheet {
    Q_OBJECT
public:
    struct Entry {
        Relink::MissingFolder folder;
        int offline = 0;  // photos of the folder with offline copies
    };

    explicit MissingFoldersSheet(ModelState& model, QWidget* parent = nullptr);
    // The list shown; none while it is being made.
    const std::optional<std::vector<Entry>>& entries() const { return entries_; }
    void setEntries(std::vector<Entry> entries);
    // "12 photos · 5 edited"; empty for a folder without known photos.
    static std::string countsText(const Relink::MissingFolder& f);
    // Lists the missing folders (with their offline copies) of the catalogue as it is now;
    // the file tests run here, so call it off the main thread.
    static std::vector<Entry> list(const LibraryData& data);
    // What the rows' buttons do; after locating, the list is made again on a worker.
    void editOffline(const std::string& path);
    void locate(const std::string& path);

private:
    void refill();
    void startListing();

    ModelState& model_;
    std::optional<std::vector<Entry>> entries_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    int listings_ = 0;
};

}  // namespace k58
