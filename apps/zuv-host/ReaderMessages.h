// The DXF reader's messages in the user's language. The reader writes them
// in English in a fixed form, "FILE: line N: DETAIL", "FILE: byte offset N:
// DETAIL" or "FILE: DETAIL"; the host translates the frame and each known
// detail by its pattern (context "ReaderMessage" of the translation file).
// A detail of an unknown form is shown as the reader wrote it.
#pragma once

#include <QString>

namespace zuv::hostapp {

// message as thrown by the reader for the file at path.
QString TranslateReaderMessage(const QString& path, const QString& message);

}  // namespace zuv::hostapp
