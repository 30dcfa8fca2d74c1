// SPDX-License-Identifier: GPL-3.0-or-later
// Answering modal dialogs in GUI tests (include this instead of <wx/testing.h>).
#pragma once

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace testsupport {
class ModalHookNoBlock;
}
#define wxTEST_DIALOG_HOOK_CLASS testsupport::ModalHookNoBlock
#include <wx/testing.h>

namespace testsupport {

// The stock hook shows an unexpected dialog for real after reporting it, and the test then
// hangs; this one cancels it instead.
class ModalHookNoBlock : public wxTestingModalHook {
public:
    ModalHookNoBlock(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func)
    {
    }

protected:
    int Enter(wxDialog* dlg) override
    {
        const int rc = wxTestingModalHook::Enter(dlg);
        return rc == wxID_NONE ? wxID_CANCEL : rc;
    }
};

// An expectation that hands the dialog to a function, which inspects it and returns the answer.
template <class T> class ExpectAndDo : public wxExpectModalBase<T, ExpectAndDo<T>> {
public:
    explicit ExpectAndDo(std::function<int(T*)> f) : m_f(std::move(f)) {}

protected:
    int OnInvoked(T* dlg) const override { return m_f(dlg); }
    std::function<int(T*)> m_f;
};

// Registered first, asked last: any dialog no test expected fails the test and is cancelled.
class GuardModalHook : public wxModalDialogHook {
public:
    GuardModalHook() { Register(); }
    ~GuardModalHook() override { Unregister(); }

protected:
    int Enter(wxDialog* dlg) override
    {
        ADD_FAILURE() << "unexpected modal dialog: " << dlg->GetTitle().utf8_str();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace testsupport
