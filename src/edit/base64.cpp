#include "edit/base64.h"

#include <QByteArray>

namespace k58 {

std::string base64Encode(std::string_view bytes) {
    return QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Qt's decoder accepts missing padding; stored records always carry it.
    if (text.size() % 4 != 0) return std::nullopt;
    auto r = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return r.decoded.toStdString();
}

}  // namespace k58
