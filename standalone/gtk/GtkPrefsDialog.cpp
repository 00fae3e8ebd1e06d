/*
 * Builds the preferences dialog's GTK widgets and serves as the view of a PrefsDialog, which holds
 * the logic. Each widget's signal hands the chosen index or latency value to PrefsDialog, and
 * PrefsDialog answers through show, showError and showNotice. While show refills the widgets, the
 * updating_ flag keeps their own change signals from going back to PrefsDialog. run shows the
 * dialog through GtkHost::runHeld; in picture mode a timer writes the dialog's picture and then
 * closes it.
 */
#include "GtkPrefsDialog.h"

#include <string>
#include <vector>

#include "GtkHost.h"
#include "PrefsDialog.h"
#include "StringTable.h"

namespace trelmon::gtkapp {

namespace {

using standalone::Text;
using standalone::text;

// Time for the dialog to show on the screen once it runs.
constexpr guint kPictureDelayMs = 400;

class GtkPrefsView : public standalone::PrefsView {
public:
    // dialog_ is built before window_ exists, since members start in the order they are declared.
    GtkPrefsView(GtkHost& host, GtkWindow* parent) : host_(host), dialog_(host.application(), *this) {
        window_ = gtk_dialog_new();
        gtk_window_set_title(GTK_WINDOW(window_), text(Text::Configuration));
        gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
        gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        gtk_dialog_add_button(GTK_DIALOG(window_), text(Text::Ok), GTK_RESPONSE_OK);

        GtkWidget* grid = gtk_grid_new();
        gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
        gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
        gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
        gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(window_))), grid, TRUE, TRUE, 0);

        protocol_ = addRow(grid, 0, Text::AudioProtocol);
        driver_ = addRow(grid, 1, Text::AudioDriver);
        sampleRate_ = addRow(grid, 2, Text::SampleRate);
        latencyText_ = gtk_label_new("");
        gtk_widget_set_halign(latencyText_, GTK_ALIGN_START);
        gtk_grid_attach(GTK_GRID(grid), latencyText_, 0, 3, 1, 1);
        GtkWidget* latencyPlace = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        // A range of 0 to 1 until show gets a slider that is enabled and sets the driver's range.
        latency_ = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 1, 1);
        gtk_scale_set_draw_value(GTK_SCALE(latency_), FALSE);
        gtk_widget_set_size_request(latency_, 220, -1);
        gtk_box_pack_start(GTK_BOX(latencyPlace), latency_, TRUE, TRUE, 0);
        controlPanel_ = gtk_button_new_with_label(text(Text::ControlPanel));
        gtk_box_pack_start(GTK_BOX(latencyPlace), controlPanel_, FALSE, FALSE, 0);
        gtk_grid_attach(GTK_GRID(grid), latencyPlace, 1, 3, 1, 1);
        knobMode_ = addRow(grid, 4, Text::KnobMode);
        gtk_widget_show_all(grid);

        // The active index is -1 when nothing is selected, and it goes through unchanged.
        g_signal_connect(protocol_, "changed", G_CALLBACK(+[](GtkComboBox* combo, gpointer self) {
                             auto* view = static_cast<GtkPrefsView*>(self);
                             if (!view->updating_) view->dialog_.onProtocolChange(gtk_combo_box_get_active(combo));
                         }), this);
        g_signal_connect(driver_, "changed", G_CALLBACK(+[](GtkComboBox* combo, gpointer self) {
                             auto* view = static_cast<GtkPrefsView*>(self);
                             if (!view->updating_) view->dialog_.onDriverChange(gtk_combo_box_get_active(combo));
                         }), this);
        g_signal_connect(sampleRate_, "changed", G_CALLBACK(+[](GtkComboBox* combo, gpointer self) {
                             auto* view = static_cast<GtkPrefsView*>(self);
                             if (!view->updating_) view->dialog_.onSampleRateChange(gtk_combo_box_get_active(combo));
                         }), this);
        g_signal_connect(knobMode_, "changed", G_CALLBACK(+[](GtkComboBox* combo, gpointer self) {
                             auto* view = static_cast<GtkPrefsView*>(self);
                             if (!view->updating_) view->dialog_.onKnobModeChange(gtk_combo_box_get_active(combo));
                         }), this);
        g_signal_connect(controlPanel_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             static_cast<GtkPrefsView*>(self)->dialog_.onControlPanel();
                         }), this);
        // The latency applies when the slider is let go, by the mouse or by the keys.
        auto released = +[](GtkWidget* scale, GdkEvent*, gpointer self) -> gboolean {
            auto* view = static_cast<GtkPrefsView*>(self);
            if (!view->updating_) view->dialog_.onLatencyReleased(static_cast<int>(gtk_range_get_value(GTK_RANGE(scale))));
            return FALSE;
        };
        g_signal_connect(latency_, "button-release-event", G_CALLBACK(released), this);
        g_signal_connect(latency_, "key-release-event", G_CALLBACK(released), this);
        // Runs only once every widget and signal handler is in place.
        dialog_.init();
    }

    ~GtkPrefsView() override { gtk_widget_destroy(window_); }
    GtkPrefsView(const GtkPrefsView&) = delete;
    GtkPrefsView& operator=(const GtkPrefsView&) = delete;

    void run() {
        // takeDialogPicture empties the host's request, so a picture is taken on the first opening
        // only.
        const std::string picture = host_.takeDialogPicture();
        if (!picture.empty()) {
            picture_ = picture;
            // The timer runs inside the dialog's own loop in runHeld, and its response ends that
            // loop.
            g_timeout_add(kPictureDelayMs, &GtkPrefsView::onPictureTimer, this);
        }
        // Modal to every window of the program, the editors' windows included, as the program's
        // boxes are.
        GtkHost::runHeld(GTK_DIALOG(window_));
    }

    void show(const standalone::PrefsContents& contents) override {
        // Emptying a combo and setting its active item both emit "changed"; the flag keeps those
        // from reaching dialog_ as if the user had chosen them.
        updating_ = true;
        fill(protocol_, contents.protocols, contents.protocolItem);
        fill(driver_, contents.drivers, contents.driverItem);
        std::vector<std::string> rates;
        for (const int rate : contents.sampleRates) rates.push_back(std::to_string(rate));
        fill(sampleRate_, rates, contents.sampleRateItem);
        fill(knobMode_, contents.knobModes, contents.knobModeItem);

        const standalone::LatencyControls& latency = contents.latency;
        // A driver with a control panel shows the button in place of the slider and its text.
        gtk_widget_set_visible(controlPanel_, latency.controlPanel);
        gtk_widget_set_visible(latency_, !latency.controlPanel);
        gtk_widget_set_visible(latencyText_, !latency.controlPanel);
        gtk_label_set_text(GTK_LABEL(latencyText_), latency.text.c_str());
        gtk_widget_set_sensitive(latency_, latency.sliderEnabled);
        gtk_scale_clear_marks(GTK_SCALE(latency_));
        if (latency.sliderEnabled) {
            gtk_range_set_range(GTK_RANGE(latency_), latency.minimum, latency.maximum);
            // The page step is one tick, or 1 when there are none.
            gtk_range_set_increments(GTK_RANGE(latency_), 1, latency.tick > 0 ? latency.tick : 1);
            // With minimum 64, maximum 256 and tick 64, marks go at 64, 128, 192 and 256.
            if (latency.tick > 0)
                for (int mark = latency.minimum; mark <= latency.maximum; mark += latency.tick)
                    gtk_scale_add_mark(GTK_SCALE(latency_), mark, GTK_POS_BOTTOM, nullptr);
            gtk_range_set_value(GTK_RANGE(latency_), latency.position);
        }
        updating_ = false;
    }

    // The box is transient for this dialog, so runHeld holds the dialog and hands the keys back to
    // it afterwards.
    void showError(const std::string& message) override {
        host_.messageBox(GTK_WINDOW(window_), GTK_MESSAGE_ERROR, message, {text(Text::Ok)});
    }

    void showNotice(const std::string& message) override {
        host_.messageBox(GTK_WINDOW(window_), GTK_MESSAGE_OTHER, message, {text(Text::Ok)});
    }

private:
    // The caption goes in column 0 and the combo in column 1, which grows with the dialog's width.
    static GtkWidget* addRow(GtkWidget* grid, int row, Text caption) {
        GtkWidget* label = gtk_label_new(text(caption));
        gtk_widget_set_halign(label, GTK_ALIGN_START);
        gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
        GtkWidget* combo = gtk_combo_box_text_new();
        gtk_widget_set_hexpand(combo, TRUE);
        gtk_grid_attach(GTK_GRID(grid), combo, 1, row, 1, 1);
        return combo;
    }

    // A selected value of -1 leaves no item active.
    static void fill(GtkWidget* combo, const std::vector<std::string>& items, int selected) {
        gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(combo));
        for (const std::string& item : items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item.c_str());
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), selected);
    }

    // A picture that cannot be written sets the host's failure flag, so the exit code says so; the
    // dialog closes either way.
    static gboolean onPictureTimer(gpointer self) {
        auto* view = static_cast<GtkPrefsView*>(self);
        view->host_.writeWindowPicture(view->window_, view->picture_);
        gtk_dialog_response(GTK_DIALOG(view->window_), GTK_RESPONSE_OK);
        return G_SOURCE_REMOVE;
    }

    GtkHost& host_;
    standalone::PrefsDialog dialog_;
    GtkWidget* window_ = nullptr;
    GtkWidget* protocol_ = nullptr;
    GtkWidget* driver_ = nullptr;
    GtkWidget* sampleRate_ = nullptr;
    GtkWidget* latencyText_ = nullptr;
    GtkWidget* latency_ = nullptr;
    GtkWidget* controlPanel_ = nullptr;
    GtkWidget* knobMode_ = nullptr;
    // A copy of the host's request, which takeDialogPicture has already emptied.
    std::string picture_;
    // True only while show fills the widgets.
    bool updating_ = false;
};

}  // namespace

// The view lives until the dialog has been answered, and its destructor then destroys the dialog.
void runPreferencesDialog(GtkHost& host, GtkWindow* parent) {
    GtkPrefsView view(host, parent);
    view.run();
}

}  // namespace trelmon::gtkapp
