// The dialog bridge: reads the page's request once into the platform's typed call and turns the
// platform's answer into the page's: a path, a list of paths (with `multiple`) or null when
// cancelled; true or false for a question; null after a message. A folder picked and a file
// chosen to save are granted to the page (core/grants.hpp): the user chose them in our dialog.
#include <iostream>

#include "bridges/bridges.hpp"

namespace kir {
namespace {

bool flag_of(const json& operation, const char* key) {
  auto it = operation.find(key);
  return it != operation.end() && it->is_boolean() && it->get<bool>();
}

std::vector<FileFilter> filters_of(const json& operation) {
  std::vector<FileFilter> filters;
  auto list = operation.find("filters");
  if (list == operation.end() || !list->is_array()) return filters;
  for (const json& f : *list) {
    if (!f.is_object()) continue;
    FileFilter filter{text_member(f, "name"), {}};
    auto extensions = f.find("extensions");
    if (extensions != f.end() && extensions->is_array()) {
      for (const json& e : *extensions) {
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

FileDialogRequest file_request(const json& operation) {
  FileDialogRequest request;
  request.title = text_member(operation, "title");
  request.default_path = text_member(operation, "defaultPath");
  request.filters = filters_of(operation);
  request.accept_label = text_member(operation, "acceptLabel");
  request.cancel_label = text_member(operation, "cancelLabel");
  request.multiple = flag_of(operation, "multiple");
  return request;
}

MessageRequest message_request(const json& operation) {
  MessageRequest request;
  request.title = text_member(operation, "title");
  request.message = text_member(operation, "message");
  std::string kind = text_member(operation, "kind");
  request.kind = kind == "warning" ? MessageKind::warning
                 : kind == "error" ? MessageKind::error
                                   : MessageKind::info;
  request.ok_label = text_member(operation, "okLabel");
  request.cancel_label = text_member(operation, "cancelLabel");
  return request;
}

// What the answer of a dialog grants: nothing (files opened to be read), the folder, the file.
enum class Grant { none, folder, file };

// Grants the one answered path. A grant that could not be kept for later runs still holds now.
void grant_answer(Grants& grants, Grant grant, const std::string& path) {
  if (grant == Grant::none) return;
  auto failed = grant == Grant::folder ? grants.grant_folder(path) : grants.grant_file(path);
  if (failed) std::cerr << "[dialog] " << *failed << std::endl;
}

// A list with `multiple`; otherwise the one path, or null when there is none (or, from a
// scripted answer, more than one).
PathsThen paths_reply(Reply reply, bool multiple, Grants& grants, Grant grant) {
  return [reply = std::move(reply), multiple, &grants,
          grant](PlatformAnswer<std::vector<std::string>> answer) {
    if (answer.error) return reply(Outcome::failure(*answer.error));
    if (answer.value.empty()) return reply(Outcome::success(nullptr));
    if (multiple) return reply(Outcome::success(ordered_json(answer.value)));
    if (answer.value.size() != 1) return reply(Outcome::success(nullptr));
    grant_answer(grants, grant, answer.value.front());
    reply(Outcome::success(answer.value.front()));
  };
}

class DialogBridge final : public Bridge {
 public:
  DialogBridge(Platform& platform, Grants& grants) : platform_(platform), grants_(grants) {}
  void handle(const json& operation, Reply reply) override {
    const std::string op = text_member(operation, "op");
    if (op == "open") {
      FileDialogRequest request = file_request(operation);
      if (flag_of(operation, "directory")) {
        request.multiple = false;
        return platform_.pick_folder(request,
                                     paths_reply(std::move(reply), false, grants_, Grant::folder));
      }
      return platform_.open_files(
          request, paths_reply(std::move(reply), request.multiple, grants_, Grant::none));
    }
    if (op == "save") {
      FileDialogRequest request = file_request(operation);
      request.multiple = false;
      return platform_.save_file(request,
                                 paths_reply(std::move(reply), false, grants_, Grant::file));
    }
    if (op == "message") {
      return platform_.show_message(message_request(operation), [reply](PlatformAnswer<bool> a) {
        reply(a.error ? Outcome::failure(*a.error) : Outcome::success());
      });
    }
    if (op == "ask") {
      return platform_.ask(message_request(operation), [reply](PlatformAnswer<bool> a) {
        reply(a.error ? Outcome::failure(*a.error) : Outcome::success(a.value));
      });
    }
    reply(Outcome::failure("diálogo desconocido: " + op));
  }

 private:
  Platform& platform_;
  Grants& grants_;
};

}  // namespace

std::unique_ptr<Bridge> make_dialog_bridge(Platform& platform, Grants& grants) {
  return std::make_unique<DialogBridge>(platform, grants);
}

}  // namespace kir
