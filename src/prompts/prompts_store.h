// The saved prompts: `saved_prompts` of orvex.db, the texts the composers'
// "!" picker inserts. The store ranks them itself (pinned, then most used,
// then most recently used). Every body holds the store's writer for its
// statements; a save or a delete is announced to the windows as
// "orvex:prompts-changed" (null payload) once the writer is released, while
// counting a use is not announced.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "records/prompt_records.h"

namespace orvex::framework {
class EventEmitter;
}
namespace orvex::session_store {
class SessionStore;
}

namespace orvex::prompts {

using records::SavedPrompt;
using records::SavedPromptUpsert;

inline constexpr const char* kPromptsChanged = "orvex:prompts-changed";
inline constexpr std::size_t kPromptBodyMaxBytes = 100000;
inline constexpr std::size_t kPromptTitleMaxChars = 200;

// Every prompt in store order. A row that does not read (a column of another
// type written by another program) is passed over with a line on standard
// error naming its id; the others are still answered.
Result<std::vector<SavedPrompt>> prompts_store_list(session_store::SessionStore& store);

// Checks the id ("Invalid prompt id"), the body ("A prompt needs some text",
// "Prompt is too long": over 100,000 bytes before trimming) and the title
// ("Prompt title is too long": over 200 characters before trimming), then
// saves the trimmed title and the body as given. A re-save keeps the first
// save's time and the use count. `events` may be null.
Result<SavedPrompt> prompts_store_upsert(framework::EventEmitter* events, session_store::SessionStore& store,
                                         const SavedPromptUpsert& prompt);

// Deletes the prompt; an id without a row succeeds and is announced too.
Status prompts_store_delete(framework::EventEmitter* events, session_store::SessionStore& store,
                            const std::string& id);

// Counts one use now; an id without a row succeeds without effect.
Status prompts_store_mark_used(session_store::SessionStore& store, const std::string& id);

}  // namespace orvex::prompts
