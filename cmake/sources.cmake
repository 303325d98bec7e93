# The host's sources, file by file. The portable lists compile on every system; each platform
# folder adds its own list. A port to another system is one more list here (docs/windows.md).

# Core, channel and command table, with the file commands: no system calls of their own.
set(KIR_PORTABLE_CORE_SOURCES
    src/lib/core/base64.cpp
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
    src/lib/commands/enviar_musica_mail.cpp)

# The readers of audio tags (TagLib) and of XML property lists (expat), portable libraries whose
# headers the MinGW check does not have. The commands built on them, the folder scan and the
# iTunes library, make no system calls of their own and are in the portable list above.
set(KIR_READER_SOURCES
    src/lib/commands/audio_tags.cpp
    src/lib/commands/itunes_xml_reader.cpp)

# The ZIP commands on libzip (a portable library whose headers the MinGW check does not have).
set(KIR_ARCHIVE_SOURCES
    src/lib/commands/unzip_file.cpp
    src/lib/commands/zip_archive.cpp
    src/lib/commands/zip_files.cpp)

# POSIX: the file layer and the system's error texts.
set(KIR_POSIX_SOURCES
    src/lib/platform/posix/files.cpp
    src/lib/platform/posix/system_error.cpp)

# Linux desktops: the XDG data folders and the Secret Service.
set(KIR_LINUX_SOURCES
    src/lib/platform/linux/folders.cpp
    src/lib/platform/linux/secret_store.cpp)

# The GTK program: window, web view, dialogs, opener and start-up.
set(KIR_GTK_SOURCES
    src/lib/platform/gtk/bulk_scheme.cpp
    src/lib/platform/gtk/gtk_platform.cpp
    src/lib/platform/gtk/main_window.cpp
    src/lib/platform/gtk/page_relay.cpp
    src/lib/platform/gtk/run.cpp
    src/lib/platform/gtk/single_instance.cpp
    src/lib/platform/gtk/web_view_guards.cpp
    src/lib/app/embedded.cpp)

# Windows: the file layer and the system's error texts (compiled by the MinGW-w64 check).
set(KIR_WINDOWS_SOURCES
    src/lib/platform/windows/files.cpp
    src/lib/platform/windows/system_error.cpp)
