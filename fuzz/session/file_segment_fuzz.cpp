// The receipt of file segments from a peer: the input is a message payload (single or batched,
// decoded with the local formats); every segment it yields (types 20, 22, 23) goes to one
// receiver whose folders lie in a scratch folder, with a cap of 4096 bytes. A file that completes
// must lie inside its folder; the scratch folder is emptied after each input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "net/messages/message_encoding.hpp"
#include "net/messages/message_registry.hpp"
#include "session/session_files.hpp"

namespace {

std::filesystem::path Scratch() {
  static const std::filesystem::path folder = [] {
    std::error_code ignored;
    auto f = std::filesystem::temp_directory_path(ignored) / ("file_segment_fuzz." + std::to_string(::getpid()));
    std::filesystem::create_directories(f, ignored);
    return f;
  }();
  return folder;
}

class Feed : public MessageSink {
public:
  explicit Feed(FileSegmentReceiver& receiver, const ReceivedFileFolders& folders)
      : receiver_(receiver), folders_(folders) {}
  void OnMessage(NetworkMessage& message, int32_t type) override {
    if (type != NMTTransferFile && type != NMTTransferMissionFile && type != NMTTransferFileToServer) return;
    const auto& segment = static_cast<const NetworkMessageTransferFile&>(message);
    const int result = receiver_.ReceiveFileSegment(segment, 4096);
    if (result < kSegmentRefused || result > kFileComplete) std::abort();
    if (result == kFileComplete && std::string(segment.path.CStr()) != ".") {
      std::string target;
      if (!ResolveReceivedPath(segment.path.CStr(), folders_, target)) std::abort();
      const std::string& local = folders_.localSettings;
      const std::string& server = folders_.serverPlayerFiles;
      if (target.compare(0, local.size() + 1, local + "\\") != 0 &&
          target.compare(0, server.size() + 1, server + "\\") != 0) {
        std::abort();
      }
    }
  }

private:
  FileSegmentReceiver& receiver_;
  const ReceivedFileFolders& folders_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterMessageFormats();
  const std::string root = Scratch().string();
  ReceivedFileFolders folders;
  folders.localSettings = root + "/local";
  folders.serverPlayerFiles = root + "/server";
  FileSegmentReceiver receiver(folders);
  Feed feed(receiver, folders);
  const LocalMessageFormats formats;
  DecodeMessagePayload(data, static_cast<int>(size), formats, feed);
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Scratch(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  return 0;
}
