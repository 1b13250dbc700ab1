#include "dialog/ModalPrompt.h"

void ShowBox(EventSink& events, ModalPrompt& prompt, const std::string& text, const std::string& caption,
             const std::string& reason) {
    events.Post(BoxEvent{text, caption});
    if (reason.empty()) {
        prompt.MessageBox(text, caption);
    } else {
        prompt.MessageBox(text, caption, reason);
    }
}
