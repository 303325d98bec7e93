/*
 * Maps command names to handlers and runs them, turning what they throw into failure outcomes.
 * Each table entry pairs a name and an asynchronous flag with a lambda that reads its arguments
 * from Args and calls the command's function. find_command hands out a pointer into that table,
 * and run_command wraps the JSON arguments, settings and grants in an Args for the chosen entry's
 * lambda. The flag is only data here: run_command runs the lambda on the calling thread whatever
 * it says.
 */
#include "commands/table.hpp"

#include <new>

#include "commands/commands.hpp"
#include "commands/mail.hpp"
#include "core/files.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

// A ZipEntry as an object {src, name} or an array [src, name].
ZipEntry decode_zip_entry(const json& value) {
  ZipEntry entry;
  // The pairs stand in the order of the array form, src before name.
  decode_record(value, "ZipEntry",
                {{"src", [&](const json& v) { entry.src = decode_text(v); }},
                 {"name", [&](const json& v) { entry.name = decode_text(v); }}});
  return entry;
}

std::vector<ZipEntry> decode_zip_entries(const json& value) {
  return decode_list<ZipEntry>(value, decode_zip_entry);
}

}  // namespace

const std::vector<Command>& command_table() {
  // Built once, on the first call, and const from then on, so pointers to its entries stay valid
  // after find_command returns them.
  static const std::vector<Command> table = {
      {"file_exists", false, [](const Args& a) { return file_exists(a.path("path")); }},
      {"ensure_dir", false,
       [](const Args& a) { return ensure_dir(a.changed_path("path", Change::make_folder)); }},
      {"copy_file", false,
       [](const Args& a) {
         // C++ leaves the evaluation order of call arguments open. Reading into locals fixes it:
         // with both paths bad, the error answered is the one for src.
         std::string src = a.path("src");
         std::string dst = a.changed_path("dst", Change::write);
         return copy_file(src, dst);
       }},
      {"rename_file", false,
       [](const Args& a) {
         // A rename takes the source from its old place, so it is requested as a removal;
         // copy_file leaves its source there and reads it as a plain path.
         std::string from = a.changed_path("from", Change::remove);
         std::string to = a.changed_path("to", Change::write);
         return rename_file(from, to);
       }},
      {"delete_file", false,
       [](const Args& a) { return delete_file(a.changed_path("path", Change::remove)); }},
      {"read_file_bytes", false,
       [](const Args& a) { return read_file_bytes(a.path("path"), a.flag("binary")); }},
      {"write_file_text", false,
       [](const Args& a) {
         std::string path = a.changed_path("path", Change::write);
         std::string content = a.text("content");
         return write_file_text(path, content);
       }},
      {"media_source", false,
       [](const Args& a) { return media_source(a.path("path"), a.grants()); }},
      {"list_subdirs", false, [](const Args& a) { return list_subdirs(a.path("path")); }},
      {"scan_music_folder", false, [](const Args& a) { return scan_music_folder(a.text("path")); }},
      {"parse_itunes_library", false,
       [](const Args& a) { return parse_itunes_library(a.text("path")); }},
      {"parse_winamp_library", false,
       [](const Args& a) { return parse_winamp_library(a.text("mlFolderPath")); }},
      {"zip_files", false,
       [](const Args& a) {
         std::vector<ZipEntry> sources = a.get("sources", decode_zip_entries);
         // The sources are read with a.get rather than a.path, so they are checked here. One
         // relative path among them ends the command before dst is read or zip_files is called.
         for (const ZipEntry& entry : sources) {
           if (!files::is_absolute(entry.src)) throw PathRefusal(not_absolute_text(entry.src));
         }
         std::string dst = a.changed_path("dst", Change::write);
         return zip_files(sources, dst);
       }},
      {"unzip_file", false,
       [](const Args& a) {
         std::string src = a.path("src");
         std::string dst_dir = a.changed_path("dstDir", Change::make_folder);
         return unzip_file(src, dst_dir, a.grants());
       }},
      // Secret Service calls go over the session bus and may wait on it: run them off the
      // command thread.
      {"secret_get", true, [](const Args& a) { return secret_get(a.text("key")); }},
      {"secret_set", true,
       [](const Args& a) {
         std::string key = a.text("key");
         std::string value = a.text("value");
         return secret_set(key, value);
       }},
      {"secret_delete", true, [](const Args& a) { return secret_delete(a.text("key")); }},
      // The send waits on the network for up to a minute per step: never on the command thread.
      {"enviar_musica_mail", true,
       [](const Args& a) {
         EnviarMusicaArgs mail = a.get("payload", decode_mail_args);
         const Settings& s = a.settings();
         return enviar_musica_mail(mail,
                                   MailSettings{s.smtp_relay_host, s.smtp_sender, s.test_ca_file});
       }},
  };
  return table;
}

const Command* find_command(std::string_view name) {
  // The loop variable must stay a reference: the address returned is that of the table's own
  // element, and a copy would be gone on return.
  for (const Command& command : command_table()) {
    if (command.name.size() == name.size() && command.name == name) return &command;
  }
  return nullptr;
}

Outcome run_command(const Command& command, const json& arguments, const Settings& settings,
                    const Grants* grants) {
  // The order of the handlers matters: std::bad_alloc derives from std::exception, so its own
  // handler has to come before the general one to be reached.
  try {
    // Constructed inside the try, so that an exception from reading the arguments is answered like
    // one from the command itself.
    Args args(command.name, arguments, settings, grants);
    return command.run(args);
  } catch (const ArgumentError& e) {
    return Outcome::failure(e.what());
  } catch (const std::bad_alloc&) {
    // The allocator's own text ("std::bad_alloc") tells the user nothing: the system's does.
    return Outcome::failure("el comando " + command.name + " no tuvo memoria suficiente: " +
                            system_error_text(out_of_memory_code()));
  } catch (const std::exception& e) {
    return Outcome::failure(std::string(e.what()));
  } catch (...) {
    // What lands here does not derive from std::exception and has no text to pass on, so the
    // answer names the command instead.
    return Outcome::failure("el comando " + command.name + " falló sin mensaje");
  }
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace kir::commands
