#pragma once

// Every message the core raises, in one place. The front ends show them as
// they stand (see the text module's full-stop rule); tests compare with
// these names.

namespace vestrak {

// ---- analysis --------------------------------------------------------------
inline constexpr const char* kNoMpegHeaderMessage =
    "Failed to find a valid MPEG header - this is not an MPEG file!";
inline constexpr const char* kFileTooBigMessage = "File too big";
inline constexpr const char* kNotMpegFileMessage =
    "Error analysing this file - probably not an MPEG file";
inline constexpr const char* kTagReaderMissingMessage =
    "Cannot read the ID3v2 tag: the module libvestrak-taglib.so is missing - reinstall Vestrak";

// ---- decoding the edges ("Smart" silence) --------------------------------
inline constexpr const char* kDecoderFailedMessage = "Failed to start the MPEG audio decoder";
inline constexpr const char* kChangedSinceAnalysedMessage =
    "The file has changed since it was opened - open it again";

// ---- mapping a file (followed by a line feed and the system's text) --------
inline constexpr const char* kOpenFailedMessage = "Failed to open the file";
inline constexpr const char* kAccessDeniedMessage = "Access to file is denied (write protected?)";
inline constexpr const char* kCreateMappingFailedMessage = "Failed to create file mapping";
inline constexpr const char* kMapViewFailedMessage = "Failed to map view of file";
inline constexpr const char* kChangedWhileMappedMessage =
    "The file was changed by another program while Vestrak was reading it";

// ---- saving ----------------------------------------------------------------
inline constexpr const char* kCantSaveToSourceMessage = "Can't save to source file";
inline constexpr const char* kCantOpenDestinationMessage = "Can't open destination file";
inline constexpr const char* kErrorWritingMessage = "Error writing file!";
inline constexpr const char* kCantOpenSourceMessage = "Can't open source file";
inline constexpr const char* kSourceChangedMessage =
    "The file has changed since it was opened - open it again before saving";
inline constexpr const char* kSelectionTooLargeMessage =
    "More frames are cut than the file holds - nothing was saved";
inline constexpr const char* kCutFailedMessage = "Failed to cut the file to its new length";
inline constexpr const char* kGrowFailedMessage =
    "Failed to make room in the file for its information frame - nothing was changed";
inline constexpr const char* kNothingKeptMessage = "nothing would be kept";

// ---- batches (followed by the folder, a line feed and the system's text) ----
inline constexpr const char* kCantReadFolderMessage = "Can't read the folder";
inline constexpr const char* kNoAudioFilesMessage = "No audio files (.mp3, .mp2, .mpg, .mpeg) in the folder";
inline constexpr const char* kCantCreateFolderMessage = "Can't create the folder";
inline constexpr const char* kCantWriteFolderMessage = "Can't write in the folder";

}  // namespace vestrak
