// QR codes of texts, for a link the user scans with a phone.
#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace quelt::design::QRCodeRenderer {

// The QR code of the text's UTF-8 bytes (byte mode, the highest error
// correction "H"), one pixel per module, black on white with the standard
// quiet zone of four modules; the caller scales it for display (without
// smoothing). Absent when the encoder refuses the text (too long for any
// symbol, or an empty one).
std::optional<QImage> image(const QString& text);

// The quiet zone around the symbol, in modules.
inline constexpr int quietZone = 4;

}  // namespace quelt::design::QRCodeRenderer
