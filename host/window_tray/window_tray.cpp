// window and tray: to be built
