// The password and key prompt, and the question before a file name with an
// unusual character. The password and key prompt: a table's password and its numeric key, asked
// for in dialog 10900 under the caption "Passwort angeben".
//
// What always holds:
//   1. Both fields start empty; the password field folds what is typed to
//      upper case, masks it and takes at most 40 characters.
//   2. The key field takes a long integer from -2147483647 to 2147483647 or
//      nothing; a text that is no number, or one out of that range, keeps
//      the dialog open with the number edit's message.
//   3. On OK the caller's buffer (length bytes, its end byte included) gets
//      at most 40 characters of the password, and the key is stored as
//      InputDialogKey maps the field: an empty field gives 0, a typed 0 gives
//      -2147483648 (a value the field itself cannot take), any other number
//      as typed. Cancel changes neither.
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/framework/window.h"

namespace shell {

// The key that a key field stands for: nothing typed, or the number typed.
int32_t InputDialogKey(std::optional<int32_t> typed);

// True when the user confirmed; the prompt is cut to 254 characters.
bool RunInputDialog(fw::TWindow* owner, const char* prompt, char* resultText, size_t resultLength,
                    int32_t* resultKey, uint32_t helpContext);

// Asks whether to go on with a name holding ch; the box's answer (6 Yes).
int ConfirmNameChar(win::HWND owner, char ch, const char* caption);
// True when every character is a letter, a digit or one of _ - . : \ /, or
// the user goes on at the first other one.
bool ConfirmValidFileName(win::HWND owner, const char* name, const char* caption);

}  // namespace shell
