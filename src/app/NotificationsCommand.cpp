#include "app/NotificationsCommand.h"

#include <filesystem>
#include <memory>

#include "cli/Tool.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/sdk/DesktopLocalNotifications.h"

namespace quill::app {

namespace {

struct NotificationsOptions {
  std::string executable;
  // When unset, the default persistent root for the executable is used.
  std::optional<std::string> persistentRoot;
};

int ListNotifications(const NotificationsOptions& options, std::ostream& out, std::ostream& err) {
  std::filesystem::path root = platform::Paths::Defaults(options.executable).persistentRoot;
  if (options.persistentRoot) root = *options.persistentRoot;
  const std::filesystem::path file = root / "settings.sqlite3";
  // Listing never creates a store where the game has not run.
  if (!std::filesystem::exists(file)) {
    out << "no notifications scheduled (no settings store at " << file.string() << ")\n";
    return 0;
  }
  platform::SettingsStore store(file);
  // A store that does not open says nothing about what is scheduled.
  if (!store.IsPersistent()) {
    err << "quill notifications: cannot read the settings store at " << file.string() << "\n";
    return 1;
  }
  // Nor does a list that does not read: an empty listing would say nothing is scheduled.
  if (const std::optional<std::string> problem = platform::StoredNotificationsProblem(store)) {
    err << "quill notifications: cannot read the notifications in " << file.string() << ": " << *problem << "\n";
    return 1;
  }
  out << platform::DescribeStoredNotifications(store);
  return 0;
}

}  // namespace

void AddNotificationsCommand(cli::Tool& tool, const std::string& executable) {
  auto options = std::make_shared<NotificationsOptions>();
  options->executable = executable;
  CLI::App& command = tool.AddCommand(
      "notifications", "List the local notifications the game scheduled",
      [options](std::ostream& out, std::ostream& err) { return ListNotifications(*options, out, err); });
  command.add_option("--persistent-root", options->persistentRoot,
                     "Persistent root of the game (its settings store keeps them)")
      ->check(CLI::ExistingDirectory);
}

}  // namespace quill::app
