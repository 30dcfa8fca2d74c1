// SPDX-License-Identifier: GPL-3.0-or-later
// Line breaking by pixel width.
#include "ui/text_wrap.h"

#include <wx/tokenzr.h>
#include <wx/window.h>

namespace {

// Breaks text into lines by measuring it in the window's font. WrapText takes each paragraph word
// by word, adding to a line while it fits, and calls FittingLength to cut a word that is too wide
// by itself.
int Width(const wxWindow& window, const wxString& text)
{
    return window.GetTextExtent(text).x;
}

// The length of the longest start of `word` that fits, at least one character.
size_t FittingLength(const wxWindow& window, const wxString& word, int width)
{
    // Halves the gap between a length taken to fit and one known to be too wide. The caller passes
    // a word of at least two characters that does not fit; for 10 characters the first try is 5.
    size_t fits = 1;
    size_t tooLong = word.length();
    while (tooLong - fits > 1) {
        const size_t middle = fits + (tooLong - fits) / 2;
        if (Width(window, word.Left(middle)) <= width)
            fits = middle;
        else
            tooLong = middle;
    }
    return fits;
}

}  // namespace

wxString WrapText(const wxWindow& window, const wxString& text, int width)
{
    wxString wrapped;
    wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (paragraphs.HasMoreTokens()) {
        if (!wrapped.empty())
            wrapped += '\n';
        wxString line;
        bool lineStarted = false;
        // Empty tokens are kept, so several blanks in a row survive within a line.
        wxStringTokenizer words(paragraphs.GetNextToken(), " ", wxTOKEN_RET_EMPTY_ALL);
        while (words.HasMoreTokens()) {
            wxString word = words.GetNextToken();
            if (lineStarted && Width(window, line + ' ' + word) <= width) {
                line += ' ' + word;
                continue;
            }
            if (lineStarted)
                wrapped += line + '\n';
            // Cuts full lines off the word until the rest fits or is one character. Each pass
            // removes at least one character, so the loop ends; the rest starts a line that later
            // words can join.
            while (word.length() > 1 && Width(window, word) > width) {
                const size_t fits = FittingLength(window, word, width);
                wrapped += word.Left(fits) + '\n';
                word.erase(0, fits);
            }
            line = word;
            lineStarted = true;
        }
        wrapped += line;
    }
    return wrapped;
}
