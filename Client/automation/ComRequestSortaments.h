#pragma once

#include <QByteArray>
#include <QString>

// The sortament requests: "Sortaments", "SortamentMaterial", "SizeInfo",
// "SetSortamentMaterialGostTU", "SortamentProperty", "GetSortamentExBitMap" and
// "GetGostTU_DP_PropDefs".

namespace sortaments {
inline constexpr int BitmapFailed = 113;
inline constexpr const char* kBitmapFailed = "Ошибка при выгрузке Bitmap.\"%s\"";
} // namespace sortaments

// Base64 in the MIME form: lines of 76 characters, each but the last followed by CR LF.
QString MimeBase64(const QByteArray& data);

// Registers the seven topics and their error row (called from RegisterComRequestTopics).
void RegisterComRequestSortaments();
