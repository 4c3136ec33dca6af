#include "shell/dialogs.h"

#include <string>

#include "common/args.h"

namespace orvane {

namespace {

struct Pending {
  Responder respond;
  bool multiple;
};

}  // namespace

void show_open_dialog(GtkWindow* parent, const json& args, Responder respond) {
  ArgReader in(args, "shell:open_dialog");
  bool directory = in.optional_boolean("directory").value_or(false);
  bool multiple = in.optional_boolean("multiple").value_or(false);
  auto default_path = in.optional_string("defaultPath");
  auto title = in.optional_string("title");
  if (!in) return respond(CommandResult::failure(in.error()));

  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title ? title->c_str() : nullptr, parent,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // A chooser shown without a current folder opens on "Recent", where a folder cannot be picked.
  std::string start = default_path && g_file_test(default_path->c_str(), G_FILE_TEST_IS_DIR) ? *default_path
                                                                                             : g_get_home_dir();
  gtk_file_chooser_set_current_folder(chooser, start.c_str());

  auto* pending = new Pending{std::move(respond), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                     auto* p = static_cast<Pending*>(data);
                     json result = nullptr;  // Escape, close and cancel all answer "none chosen"
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       json list = json::array();
                       for (GSList* f = files; f; f = f->next) {
                         auto* name = static_cast<char*>(f->data);
                         // Paths go to the page as text; non-UTF-8 names are shown as GLib does.
                         char* text = g_filename_display_name(name);
                         list.push_back(std::string(text));
                         g_free(text);
                       }
                       g_slist_free_full(files, g_free);
                       if (p->multiple)
                         result = list;
                       else if (!list.empty())
                         result = list[0];
                     }
                     p->respond(CommandResult::success(result));
                     delete p;
                     g_object_unref(d);
                   }),
                   pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void show_message_box(GtkWindow* parent, const json& args, Responder respond) {
  ArgReader in(args, "shell:message");
  std::string message = in.string("message");
  auto title = in.optional_string("title");
  auto kind = in.optional_string("kind");
  auto buttons = in.optional_string("buttons");
  if (!in) return respond(CommandResult::failure(in.error()));

  GtkMessageType type = GTK_MESSAGE_INFO;
  if (kind == "warning") type = GTK_MESSAGE_WARNING;
  if (kind == "error") type = GTK_MESSAGE_ERROR;
  bool ok_cancel = buttons == "OkCancel";
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             message.c_str());
  if (title) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
  auto* pending = new Responder(std::move(respond));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                     auto* r = static_cast<Responder*>(data);
                     // Anything but Ok (Cancel, Escape, closing the box) is a cancel.
                     (*r)(CommandResult::success(response == GTK_RESPONSE_OK ? "Ok" : "Cancel"));
                     delete r;
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   pending);
  gtk_widget_show(dialog);
}

}  // namespace orvane
