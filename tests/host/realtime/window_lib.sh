# What the window tests' scripts share, sourced by them inside xvfb-run.
# Each wait is on what the X server shows, with a deadline.

# Starts openbox and waits until it manages the screen (it answers for the
# desktops): a window mapped before that is never made fullscreen. Sets wm.
start_window_manager() {
  openbox >/dev/null 2>&1 &
  wm=$!
  tries=0
  until xdotool get_num_desktops >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 400 ] || { echo "the window manager did not start" >&2; return 1; }
    sleep 0.05
  done
}

# The game's window once it is mapped, or nothing after 20 s.
game_window() {
  timeout 20 xdotool search --sync --onlyvisible --name Grimblewheel | head -n 1
}
