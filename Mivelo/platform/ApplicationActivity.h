#pragma once

// Whether the application is the one the user works in (one of its windows
// has the focus), and bringing it to the front.
//
// Callers depend on this interface; GuiApplicationActivity answers for a Qt
// GUI application, and tests replace it.
class ApplicationActivity
{
public:
    ApplicationActivity() = default;
    virtual ~ApplicationActivity();
    ApplicationActivity(const ApplicationActivity &) = delete;
    ApplicationActivity &operator=(const ApplicationActivity &) = delete;

    virtual bool isActive() const = 0;
    // Asks the desktop to bring the application's window to the front.
    virtual void activate() = 0;
};

// The answer of QGuiApplication's application state; without a GUI
// application (a command-line run) the application is never active and
// activating it does nothing.
class GuiApplicationActivity final : public ApplicationActivity
{
public:
    bool isActive() const override;
    void activate() override;
};
