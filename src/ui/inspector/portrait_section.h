#pragma once
// The Edit tab's Portrait section: while faces are looked for it says so (and asks for the
// search), when none were found it says so, otherwise the count and the five sliders. Its
// Reset is offered only while a retouching slider is above 0.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "edit/portrait_settings.h"
#include "ui/controls/panel_section.h"

namespace k58 {

class ModelState;

namespace portrait_section {

enum class Status { looking, none, found, clip };
// What the section shows for the faces of the open item.
Status status(const std::optional<std::vector<FaceShape>>& faces, bool isVideo);
// "1 face found", "3 faces found"; the empty-list and looking texts for the other states.
QString text(Status status, std::size_t count);

}  // namespace portrait_section

class PortraitSection : public PanelSection {
    Q_OBJECT
public:
    PortraitSection(ModelState& model, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> ask_;  // starts the face search while the faces are unknown and the row shows
};

}  // namespace k58
