#include "app/run.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/embedded.hpp"
#include "core/settings.hpp"
#include "ipc/host.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/single_instance.hpp"

namespace kir {
namespace {

constexpr size_t kContextStackSize = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<Settings> settings;
};

// Builds the application context: the compiled-in settings and the embedded interface.
void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    if (embedded::find("index.html") == nullptr) return nullptr;
    job->settings = compiled_settings();
  } catch (...) {
    job->settings.reset();
  }
  return nullptr;
}

int fail(const std::string& line) {
  std::cerr << line << std::endl;
  return 101;
}

}  // namespace

int run(int argc, char** argv) {
  WindowOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }

  // The context is built on a thread of its own with an 8 MiB stack.
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return fail("no se pudo crear un hilo con una pila de 8 MiB: " + std::string(strerror(error)));
  }
  pthread_join(thread, nullptr);
  if (!job.settings) {
    return fail("la construcción del contexto de la aplicación falló durante su creación");
  }

  // One copy per data folder: a later start brings the running window to the front and ends.
  SingleInstance instance(job.settings->app_data_dir);
  if (!instance.first()) return 0;

  // GTK's own arguments are not the program's: pass it none.
  int gtk_argc = 1;
  char** gtk_argv = argv;
  if (!gtk_init_check(&gtk_argc, &gtk_argv)) {
    return fail("error al ejecutar la aplicación: no se pudo abrir la pantalla");
  }

  GtkPlatform platform;
  Host host(*job.settings, platform);
  GtkWidget* window = create_main_window(host, options);
  if (window == nullptr) {
    return fail("error al ejecutar la aplicación: no se pudo crear la ventana");
  }
  platform.set_parent(GTK_WINDOW(window));
  instance.raise_on_request(GTK_WINDOW(window));
  gtk_main();
  host.shutdown();
  return 0;
}

}  // namespace kir
