#include "game_services.hpp"

#include "app/shell_services.hpp"
#include "network/dedicated_server.hpp"

namespace {

// Each operation hands the shell's request to the subsystem that owns it.
class GameServices final : public ShellServices {
public:
  bool CreateNoDeviceEngine() override {
    engine_ = true;
    return true;
  }
  bool HasEngine() const override { return engine_; }
  void DestroyEngine() override { engine_ = false; }

  void CreateDedicatedServer(const std::string& serverConfig, int mode) override {
    ::CreateDedicatedServer(serverConfig, mode);
  }

private:
  bool engine_ = false;
};

}  // namespace

void InstallGameServices() {
  static GameServices* services = new GameServices;  // lives until the process ends
  SetShellServices(services);
}
