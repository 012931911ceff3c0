#pragma once
// True while one of the relay's modal windows is up: the tray then does not restore
// the main window over it.
inline bool& dialogoAberto() {
    static bool aberto = false;
    return aberto;
}

// Sets the flag for the life of a modal window, and gives back what it was.
class DialogoAberto {
public:
    DialogoAberto() : antes_(dialogoAberto()) { dialogoAberto() = true; }
    ~DialogoAberto() { dialogoAberto() = antes_; }
    DialogoAberto(const DialogoAberto&) = delete;
    DialogoAberto& operator=(const DialogoAberto&) = delete;

private:
    bool antes_;
};
