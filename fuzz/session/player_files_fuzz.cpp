// A client's handling of the player-file messages (types 236 to 239): the input is a message
// payload decoded with the local formats. A file list (237) gives the wanted indexes, which must
// be ascending and inside the list; a deletion (239) removes folders only below the scratch
// folder's "players" folder, which is made again after each input with one player's file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    auto f = std::filesystem::temp_directory_path(ignored) / ("player_files_fuzz." + std::to_string(::getpid()));
    std::filesystem::create_directories(f / "players" / "Anna", ignored);
    return f;
  }();
  return folder;
}

class Handle : public MessageSink {
public:
  explicit Handle(const ReceivedFileFolders& folders) : folders_(folders) {}
  void OnMessage(NetworkMessage& message, int32_t type) override {
    if (type == NMTCustomFileList) {
      const auto& list = static_cast<const NetworkMessageCustomFileList&>(message);
      NetworkMessageCustomFilesWanted wanted;
      CollectWantedCustomFiles(list, folders_, wanted);
      int last = -1;
      for (int k = 0; k < wanted.filesWanted.Size(); k++) {
        if (wanted.filesWanted[k] <= last || wanted.filesWanted[k] >= list.fileList.Size()) std::abort();
        last = wanted.filesWanted[k];
      }
    } else if (type == NMTDeleteCustomFiles) {
      DeleteCustomFiles(static_cast<const NetworkMessageDeleteCustomFiles&>(message), folders_);
      // The folders above the players' own stay.
      if (!std::filesystem::exists(Scratch() / "players")) std::abort();
    }
  }

private:
  const ReceivedFileFolders& folders_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterMessageFormats();
  const std::filesystem::path root = Scratch();
  std::error_code ignored;
  std::filesystem::create_directories(root / "players" / "Anna", ignored);
  std::ofstream(root / "players" / "Anna" / "face.jpg") << "JPEG";
  ReceivedFileFolders folders;
  folders.localSettings = root.string();
  Handle handle(folders);
  const LocalMessageFormats formats;
  DecodeMessagePayload(data, static_cast<int>(size), formats, handle);
  return 0;
}
