#pragma once
// A tooltip that shows outside text (file names, look names, camera lines) exactly as it
// is: Qt decides by guessing whether a tooltip is rich text, so an escaped "Tom & Jerry"
// would show its "&amp;"; this one is always rich text with the text escaped inside.
#include <QString>

namespace k58 {

inline QString plainTip(const QString& text) {
    if (text.isEmpty()) return {};
    return QStringLiteral("<qt style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

}  // namespace k58
