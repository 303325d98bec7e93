# The host's sources, file by file. The portable lists compile on every system; each platform
# folder adds its own list. A port to another system is one more list here (docs/windows.md).

# Core, channel and command table, with the file commands: no system calls of their own.
set(KIR_PORTABLE_CORE_SOURCES
    src/lib/core/base64.cpp
    src/lib/core/case_fold.cpp
    src/lib/core/file_answer.cpp
    src/lib/core/files.cpp
    src/lib/core/held_files.cpp
    src/lib/core/grants.cpp
    src/lib/core/json_parse.cpp
    src/lib/core/queues.cpp
    src/lib/core/settings.cpp
    src/lib/core/utf8.cpp
    src/lib/ipc/bulk.cpp
    src/lib/ipc/capability.cpp
    src/lib/ipc/content_policy.cpp
    src/lib/ipc/host.cpp
    src/lib/ipc/message.cpp
    src/lib/ipc/page.cpp
    src/lib/ipc/url.cpp
    src/lib/commands/args.cpp
    src/lib/commands/copy_file.cpp
    src/lib/commands/delete_file.cpp
    src/lib/commands/ensure_dir.cpp
    src/lib/commands/file_exists.cpp
    src/lib/commands/list_subdirs.cpp
    src/lib/commands/m3u_tracks.cpp
    src/lib/commands/media_source.cpp
    src/lib/commands/mail_args.cpp
    src/lib/commands/read_file_bytes.cpp
    src/lib/commands/rename_file.cpp
    src/lib/commands/scan_music_folder.cpp
    src/lib/commands/itunes_answer.cpp
    src/lib/commands/itunes_binary_reader.cpp
    src/lib/commands/itunes_location.cpp
    src/lib/commands/music_text.cpp
    src/lib/commands/parse_itunes_library.cpp
    src/lib/commands/parse_winamp_library.cpp
    src/lib/commands/random_uuid.cpp
    src/lib/commands/secret_delete.cpp
    src/lib/commands/secret_get.cpp
    src/lib/commands/secret_set.cpp
    src/lib/commands/subfolder_listing.cpp
    src/lib/commands/table.cpp
    src/lib/commands/tag_reader_client.cpp
    src/lib/commands/tag_reader_wire.cpp
    src/lib/commands/utc_date.cpp
    src/lib/commands/whole_file.cpp
    src/lib/commands/winamp_text.cpp
    src/lib/commands/write_file_text.cpp
    src/lib/commands/zip_directory.cpp
    src/lib/commands/zip_entry_name.cpp
    src/lib/bridges/dialog.cpp
    src/lib/bridges/fs.cpp
    src/lib/bridges/fs_ops.cpp
    src/lib/bridges/opener.cpp
    src/lib/bridges/store.cpp
    src/lib/bridges/store_file.cpp)

# The bridges built on SQLite and libcurl (both portable libraries), and the mail command on libcurl.
set(KIR_LIBRARY_BRIDGE_SOURCES
    src/lib/bridges/http.cpp
    src/lib/bridges/http_client.cpp
    src/lib/bridges/http_cookies.cpp
    src/lib/bridges/http_request.cpp
    src/lib/bridges/http_response.cpp
    src/lib/bridges/http_tls.cpp
    src/lib/bridges/sql.cpp
    src/lib/bridges/sql_json.cpp
    src/lib/bridges/sql_statements.cpp
    src/lib/bridges/sql_transaction.cpp
    src/lib/bridges/sql_copy.cpp
    src/lib/bridges/sql_fold.cpp
    src/lib/commands/enviar_musica_mail.cpp)

# The letters' case folding of the searches (core/case_fold.hpp): ICU where the program carries
# it (Linux); elsewhere a table made from ICU on the build machine by tools/foldtable (Windows).
set(KIR_ICU_FOLD_SOURCES
    src/lib/core/case_fold_icu.cpp)
set(KIR_TABLE_FOLD_SOURCES
    src/lib/core/case_fold_table.cpp)

# The reader of XML property lists (expat), a portable library whose headers the MinGW check does
# not have. The command built on it, the iTunes library, makes no system calls of its own and is
# in the portable list above.
set(KIR_READER_SOURCES
    src/lib/commands/itunes_xml_reader.cpp)

# The tag reader, a program of its own in which TagLib (a portable library whose headers the
# MinGW check does not have) reads songs for the folder scan; each platform adds its side of the
# channel (tag_reader_channel.cpp).
set(KIR_TAG_READER_SOURCES
    src/tagreader/main.cpp
    src/lib/commands/audio_tags.cpp
    src/lib/commands/tag_reader_wire.cpp)

# The ZIP commands on libzip (a portable library whose headers the MinGW check does not have).
set(KIR_ARCHIVE_SOURCES
    src/lib/commands/unzip_file.cpp
    src/lib/commands/zip_archive.cpp
    src/lib/commands/zip_files.cpp)

# POSIX: the file layer, the system's error texts and the tag reader's process.
set(KIR_POSIX_SOURCES
    src/lib/platform/posix/files.cpp
    src/lib/platform/posix/system_error.cpp
    src/lib/platform/posix/tag_reader_process.cpp)
set(KIR_POSIX_TAG_READER_SOURCES
    src/lib/platform/posix/tag_reader_channel.cpp)

# Linux desktops: the XDG data folders and the Secret Service.
set(KIR_LINUX_SOURCES
    src/lib/platform/linux/folders.cpp
    src/lib/platform/linux/secret_store.cpp)

# The GTK program: window, web view, dialogs, opener and start-up.
set(KIR_GTK_SOURCES
    src/lib/platform/gtk/bulk_scheme.cpp
    src/lib/platform/gtk/gtk_platform.cpp
    src/lib/platform/gtk/main_window.cpp
    src/lib/platform/gtk/media_grant.cpp
    src/lib/platform/gtk/page_relay.cpp
    src/lib/platform/gtk/run.cpp
    src/lib/platform/gtk/single_instance.cpp
    src/lib/platform/gtk/web_view_guards.cpp
    src/lib/app/embedded.cpp)

# Windows: the file layer, the system's error texts, the data folders, the secret store and the tag
# reader's process (built by the test command's Windows phase, cmake/windows.cmake, and run under
# Wine), and the tag reader's side of its channel (only compiled, as the tag reader is).
set(KIR_WINDOWS_SOURCES
    src/lib/platform/windows/files.cpp
    src/lib/platform/windows/folders.cpp
    src/lib/platform/windows/secret_store.cpp
    src/lib/platform/windows/system_error.cpp
    src/lib/platform/windows/tag_reader_process.cpp
    src/lib/platform/windows/wide_text.cpp)
set(KIR_WINDOWS_TAG_READER_SOURCES
    src/lib/platform/windows/tag_reader_channel.cpp)
