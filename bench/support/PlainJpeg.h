#pragma once

#include <QByteArray>

#include <vector>

namespace benchenv {

// The floor of decoding a JPEG: libjpeg-turbo alone, the whole picture as RGB into pixels (made
// as large as needed, kept when large enough), as any viewer decodes it.
void plainDecodeJpeg(const QByteArray &bytes, std::vector<unsigned char> &pixels);

} // namespace benchenv
