#include "shell/dialogs.h"

#include <string>

#include "common/args.h"
#include "shell/automation.h"

namespace orvane {

namespace {

struct Pending {
  Responder respond;
  bool multiple;
};

}  // namespace

namespace {

json chosen_paths(GtkFileChooser* chooser, bool multiple) {
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  json list = json::array();
  for (GSList* f = files; f; f = f->next) {
    // Paths go to the page as text; non-UTF-8 names are shown as GLib does.
    char* text = g_filename_display_name(static_cast<char*>(f->data));
    list.push_back(std::string(text));
    g_free(text);
  }
  g_slist_free_full(files, g_free);
  if (multiple) return list;
  return list.empty() ? json(nullptr) : list[0];
}

bool all_existing_folders(GtkFileChooser* chooser) {
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  bool all = files != nullptr;
  for (GSList* f = files; f; f = f->next) all = all && g_file_test(static_cast<char*>(f->data), G_FILE_TEST_IS_DIR);
  g_slist_free_full(files, g_free);
  return all;
}

// The folder chooser's own "Select" answers this id, not GTK_RESPONSE_ACCEPT: on an accept, GTK's
// folder chooser makes the folder of a typed name that does not exist (whatever its
// create-folders setting says) before it answers. Choosing a folder never creates one.
constexpr int kSelectExisting = 1;

}  // namespace

void show_open_dialog(GtkWindow* parent, const json& args, Responder respond) {
  ArgReader in(args, "shell:open_dialog");
  bool directory = in.optional_boolean("directory").value_or(false);
  bool multiple = in.optional_boolean("multiple").value_or(false);
  auto default_path = in.optional_string("defaultPath");
  auto title = in.optional_string("title");
  if (!in) return respond(CommandResult::failure(in.error()));

  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title ? title->c_str() : (directory ? "Select Folder" : "Open File"), parent,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, directory ? "_Select" : "_Open", directory ? kSelectExisting : GTK_RESPONSE_ACCEPT,
      nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), directory ? kSelectExisting : GTK_RESPONSE_ACCEPT);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, FALSE);
  // A chooser shown without a current folder opens on "Recent", where a folder cannot be picked.
  std::string start = default_path && g_file_test(default_path->c_str(), G_FILE_TEST_IS_DIR) ? *default_path
                                                                                             : g_get_home_dir();
  gtk_file_chooser_set_current_folder(chooser, start.c_str());

  auto* pending = new Pending{std::move(respond), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                     auto* p = static_cast<Pending*>(data);
                     auto* c = GTK_FILE_CHOOSER(d);
                     // A typed name that does not exist is no choice: the dialog stays open.
                     if (response == kSelectExisting && !all_existing_folders(c)) {
                       record_dialog_answer("declined: not an existing folder");
                       return;
                     }
                     json result = nullptr;  // Escape, close and cancel all answer "none chosen"
                     if (response == kSelectExisting || response == GTK_RESPONSE_ACCEPT)
                       result = chosen_paths(c, p->multiple);
                     record_dialog_answer(result.is_null() ? "none chosen" : "chosen");
                     p->respond(CommandResult::success(result));
                     delete p;
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   pending);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_widget_show(dialog);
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
  // Return answers the safe choice, as Escape does; the box opens with the focus on that
  // button and shows it, so that a keyboard user sees what Return and Space will press.
  int safe = ok_cancel ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK;
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), safe);
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), safe)) gtk_widget_grab_focus(button);
  gtk_window_set_focus_visible(GTK_WINDOW(dialog), TRUE);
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
