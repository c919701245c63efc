#pragma once
// The desktop's file choosers that sheets and commands ask with, each replaceable (tests answer
// them themselves).
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace k58 {

// Asks for one folder, folders only, new folders allowed; none when cancelled.
using FolderPanel = std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& message,
                                                                        const QString& button)>;
// The panel every sheet uses; the desktop's folder dialog unless replaced.
FolderPanel& folderPanel();

// Asks for a `.cube` file (the message may be empty); none when cancelled.
using CubeFilePanel = std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& message)>;
CubeFilePanel& cubeFilePanel();

}  // namespace k58
