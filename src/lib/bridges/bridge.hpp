// A bridge answers the operations of one channel ("store", "sql", ...). Each operation is a JSON
// object whose "op" names it; the bridge calls the reply exactly once, possibly later and from
// another thread, and never blocks the caller's thread on slow work.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/outcome.hpp"

namespace kir {

class Bridge {
 public:
  virtual ~Bridge() = default;
  virtual void handle(const json& operation, Reply reply) = 0;
  // Called once when the program ends, before the bridge is destroyed.
  virtual void shutdown() {}
};

// One entry of a file dialog's type list: "Audio" with {"mp3", "m4a"}; "*" stands for any file.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// A file or folder dialog. Every text, the buttons' too, comes from the page.
struct FileDialogRequest {
  std::string title;
  std::string default_path;  // a folder to start in, or a file to preselect or propose
  std::vector<FileFilter> filters;
  std::string accept_label;
  std::string cancel_label;
  bool multiple = false;  // open_files only
};

enum class MessageKind { info, warning, error };

struct MessageRequest {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::info;
  std::string ok_label;
  std::string cancel_label;  // ask only
};

// What a platform call answers: a value, or the text of the failure.
template <class T>
struct PlatformAnswer {
  std::optional<std::string> error;
  T value{};
};
template <class T>
using Then = std::function<void(PlatformAnswer<T>)>;

// Answers the chosen paths (none when the user cancelled).
using PathsThen = Then<std::vector<std::string>>;
// Answers nothing but whether it worked.
using DoneThen = Then<bool>;

// What the platform provides for the dialog and opener bridges, which parse the page's requests
// once and call these: native dialogs and the system's handlers in the program, scripted
// answers in the headless host. Each answer may come later, from any thread.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual void open_files(const FileDialogRequest& request, PathsThen then) = 0;
  virtual void pick_folder(const FileDialogRequest& request, PathsThen then) = 0;
  virtual void save_file(const FileDialogRequest& request, PathsThen then) = 0;
  virtual void show_message(const MessageRequest& request, DoneThen then) = 0;
  // Answers true when the user chose the OK button.
  virtual void ask(const MessageRequest& request, Then<bool> then) = 0;
  // Already allowed by the capability check.
  virtual void open_url(const std::string& url, DoneThen then) = 0;
  virtual void open_path(const std::string& path, DoneThen then) = 0;
  // Shows the item in the file manager (or at least its folder).
  virtual void reveal(const std::string& path, DoneThen then) = 0;
};

}  // namespace kir
