#pragma once
// The sheet that chooses the footage, format and size of video LUTs made from the grade; the
// writing itself belongs to the look exports.
#include "ui/controls/sheet.h"

#include <functional>
#include <string>
#include <vector>

#include "edit/enums.h"

namespace k58 {

class ModelState;

enum class VideoLUTFormat { cube, dctl, both };
std::string_view videoLUTFormatTitle(VideoLUTFormat format);
// The footage entries in order: Rec.709 first.
const std::vector<LogProfile>& videoLUTProfiles();
std::string_view videoLUTProfileTitle(LogProfile profile);

struct VideoLUTChoice {
    std::vector<LogProfile> inputs;
    VideoLUTFormat format = VideoLUTFormat::cube;
    int size = 33;
    friend bool operator==(const VideoLUTChoice&, const VideoLUTChoice&) = default;
};
// "all" for every profile, else one profile's stored name.
std::vector<LogProfile> videoLUTInputs(const std::string& footage);
// The explanation naming the edit's look, or "your edit".
std::string videoLUTExplanation(const ModelState& model);

class VideoLUTSheet : public Sheet {
    Q_OBJECT
public:
    VideoLUTSheet(ModelState& model, std::function<void(VideoLUTChoice)> exportLUTs, QWidget* parent = nullptr);
    VideoLUTChoice choice() const;
    QComboBox* footage() const { return footage_; }
    QComboBox* format() const { return format_; }
    QComboBox* size() const { return size_; }
    void chooseFolder();

private:
    QComboBox *footage_, *format_, *size_;
    std::function<void(VideoLUTChoice)> export_;
};

}  // namespace k58
