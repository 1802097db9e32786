/* A user's hands and eyes on an X display, for the window under Wine:
 * x_drive COMMAND... with the commands
 *   click X Y        move the pointer there and press the left button
 *   key KEYS         a key or a chord by X key names: Return, Tab, ctrl+a, alt+F4
 *   type TEXT        types UTF-8 text, any character (each through a spare
 *                    key code given its key symbol for the moment)
 *   sleep MS
 *   shot FILE.png    the whole screen as a PNG
 * Input goes through the XTEST extension, as a real keyboard's would. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

/* libXtst's calls (its headers are not installed; the library is). */
extern int XTestFakeKeyEvent(Display*, unsigned int, Bool, unsigned long);
extern int XTestFakeButtonEvent(Display*, unsigned int, Bool, unsigned long);
extern int XTestFakeMotionEvent(Display*, int, int, int, unsigned long);

/* Shared by the helpers below; main opens it before the first command and closes it on the way
   out. */
static Display* dpy;

static void pause_ms(int ms) { usleep((useconds_t)ms * 1000); }

/* Sends one key transition. XSync waits until the server has handled it, so a pause that follows
   starts after the event and not while it still sits in Xlib's buffer. */
static void press(KeyCode code, int down) {
    XTestFakeKeyEvent(dpy, code, down, CurrentTime);
    XSync(dpy, False);
}

/* Presses the keys from left to right and releases them in reverse, as a hand does: ctrl+a gives
   Control_L down, a down, a up, Control_L up. The names are looked up before the first press, so
   an unknown one returns 1 without leaving a modifier held down. */
static int chord(const char* keys) {
    /* strtok writes into its input, so it works on a copy and the command-line argument stays
       whole. */
    char buf[256];
    snprintf(buf, sizeof buf, "%s", keys);
    KeyCode codes[8];
    int n = 0;
    for (char* part = strtok(buf, "+"); part && n < 8; part = strtok(NULL, "+")) {
        const char* name = part;
        if (!strcmp(part, "ctrl")) name = "Control_L";
        else if (!strcmp(part, "alt")) name = "Alt_L";
        else if (!strcmp(part, "shift")) name = "Shift_L";
        const KeySym sym = XStringToKeysym(name);
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
        if (!code) {
            fprintf(stderr, "x_drive: no key %s\n", part);
            return 1;
        }
        codes[n++] = code;
    }
    for (int i = 0; i < n; ++i) press(codes[i], True);
    for (int i = n - 1; i >= 0; --i) press(codes[i], False);
    pause_ms(40);
    return 0;
}

/* The first key code that carries no key symbol: lent to each character. */
static KeyCode spare_code(void) {
    int min, max, per;
    XDisplayKeycodes(dpy, &min, &max);
    KeySym* map = XGetKeyboardMapping(dpy, (KeyCode)min, max - min + 1, &per);
    KeyCode found = 0;
    /* Walks down from the highest code and stops at the first whose symbols are NoSymbol at every
       shift level. The result stays 0, which is no valid key code, when none is free. */
    for (int code = max; code >= min && !found; --code) {
        int empty = 1;
        for (int k = 0; k < per; ++k)
            if (map[(code - min) * per + k] != NoSymbol) empty = 0;
        if (empty) found = (KeyCode)code;
    }
    XFree(map);
    return found;
}

/* Decodes the text one character at a time and strikes the character's own key if the keyboard has
   one, else the spare code mapped to it. The text must be well-formed UTF-8, since the length
   comes from the lead byte alone. */
static int type_text(const char* text) {
    const KeyCode code = spare_code();
    if (!code) {
        fprintf(stderr, "x_drive: no spare key code\n");
        return 1;
    }
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        unsigned long cp;
        int len;
        if (*p < 0x80) cp = *p, len = 1;
        else if ((*p & 0xE0) == 0xC0) cp = *p & 0x1F, len = 2;
        else if ((*p & 0xF0) == 0xE0) cp = *p & 0x0F, len = 3;
        else cp = *p & 0x07, len = 4;
        /* Each continuation byte adds six bits: é is C3 A9, so 0x03 shifted by six and joined with
           0x29 gives 0xE9. */
        for (int i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3F);
        p += len;
        /* Latin-1 characters are their own key symbols; others are the code point plus 0x1000000,
           so あ (U+3042) becomes 0x1003042. */
        KeySym sym = cp < 0x100 ? (KeySym)cp : (KeySym)(0x1000000 + cp);
        if (cp == '\n') sym = XK_Return;
        /* A character on the keyboard is typed with its own key (and Shift). */
        const KeyCode own = XKeysymToKeycode(dpy, sym);
        if (own) {
            int syms = 0;
            KeySym* at = XGetKeyboardMapping(dpy, own, 1, &syms);
            /* Shift is needed when the symbol sits only at the key's second level: for "A" on a
               key holding a and A, at[0] differs and at[1] matches. */
            const int shifted = syms > 1 && at[0] != sym && at[1] == sym;
            XFree(at);
            const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
            if (shifted) press(shift, True);
            press(own, True);
            press(own, False);
            if (shifted) press(shift, False);
            pause_ms(20);
            continue;
        }
        /* The first pause gives the program time to take in the new mapping before the key
           arrives. The second keeps the mapping in place until the key has been read, because the
           next character may overwrite it. */
        XChangeKeyboardMapping(dpy, code, 1, &sym, 1);
        XSync(dpy, False);
        pause_ms(30);
        press(code, True);
        press(code, False);
        pause_ms(30);
    }
    /* Emptying the code again leaves the keyboard as it was and lets a later "type" find it as
       spare. */
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(dpy, code, 1, &none, 1);
    XSync(dpy, False);
    return 0;
}

/* Stores the number with its highest byte first, the order PNG uses: 13 becomes 00 00 00 0D. */
static void put32(unsigned char* p, unsigned long v) {
    p[0] = (unsigned char)(v >> 24), p[1] = (unsigned char)(v >> 16), p[2] = (unsigned char)(v >> 8), p[3] = (unsigned char)v;
}

/* Writes one PNG chunk: length, type, data, checksum. The length counts the data only, while the
   CRC runs over type and data together. */
static int chunk(FILE* f, const char* type, const unsigned char* data, unsigned long len) {
    unsigned char head[8];
    put32(head, len);
    memcpy(head + 4, type, 4);
    unsigned long crc = crc32(0, (const Bytef*)type, 4);
    crc = crc32(crc, data, (uInt)len);
    unsigned char tail[4];
    put32(tail, crc);
    return fwrite(head, 1, 8, f) == 8 && fwrite(data, 1, len, f) == len && fwrite(tail, 1, 4, f) == 4;
}

static int shot(const char* path) {
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, root, &attrs);
    const int w = attrs.width, h = attrs.height;
    XImage* img = XGetImage(dpy, root, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!img) return 1;
    /* One filter byte, then three bytes per pixel: a screen 1920 wide needs 5761 bytes a row. The
       filter byte 0 set below means the row is stored unfiltered. */
    const unsigned long row = 1 + (unsigned long)w * 3;
    unsigned char* raw = malloc(row * (unsigned long)h);
    for (int y = 0; y < h; ++y) {
        unsigned char* out = raw + row * (unsigned long)y;
        *out++ = 0;
        for (int x = 0; x < w; ++x) {
            /* The shifts fit a display whose masks are 0xFF0000, 0xFF00 and 0xFF. */
            const unsigned long px = XGetPixel(img, x, y);
            *out++ = (unsigned char)((px & img->red_mask) >> 16);
            *out++ = (unsigned char)((px & img->green_mask) >> 8);
            *out++ = (unsigned char)(px & img->blue_mask);
        }
    }
    XDestroyImage(img);
    /* compressBound gives the worst-case size, so the buffer suffices even if nothing shrinks;
       compress2 then sets packed_len to the size really used. */
    uLongf packed_len = compressBound(row * (unsigned long)h);
    unsigned char* packed = malloc(packed_len);
    compress2(packed, &packed_len, raw, row * (unsigned long)h, 9);
    free(raw);
    FILE* f = fopen(path, "wb");
    if (!f) return 1;
    unsigned char ihdr[13];
    put32(ihdr, (unsigned long)w);
    put32(ihdr + 4, (unsigned long)h);
    /* 8 bits a channel, colour type 2 (RGB without alpha), the standard compression and filter
       methods, no interlacing. */
    ihdr[8] = 8, ihdr[9] = 2, ihdr[10] = 0, ihdr[11] = 0, ihdr[12] = 0;
    int ok = fwrite("\x89PNG\r\n\x1a\n", 1, 8, f) == 8 && chunk(f, "IHDR", ihdr, 13) &&
             chunk(f, "IDAT", packed, packed_len) && chunk(f, "IEND", (const unsigned char*)"", 0);
    free(packed);
    /* fclose comes first in the expression so that the file is closed even after a failed write;
       its own result counts because buffered bytes may only reach the disk here. */
    ok = fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}

/* Runs the commands from left to right and stops at the first that fails. The exit status is 1
   when a command or the display fails, 2 for a command that is unknown or short of arguments. */
int main(int argc, char** argv) {
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "x_drive: cannot open the display\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const char* cmd = argv[i];
        int rc = 0;
        if (!strcmp(cmd, "click") && i + 2 < argc) {
            /* Screen -1 means the one the pointer is on. The pause after the move lets the window
               notice the pointer before the button goes down. */
            XTestFakeMotionEvent(dpy, -1, atoi(argv[i + 1]), atoi(argv[i + 2]), CurrentTime);
            XSync(dpy, False);
            pause_ms(60);
            XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
            XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
            XSync(dpy, False);
            pause_ms(60);
            i += 2;
        } else if (!strcmp(cmd, "key") && i + 1 < argc) {
            rc = chord(argv[++i]);
        } else if (!strcmp(cmd, "type") && i + 1 < argc) {
            rc = type_text(argv[++i]);
        } else if (!strcmp(cmd, "sleep") && i + 1 < argc) {
            pause_ms(atoi(argv[++i]));
        } else if (!strcmp(cmd, "shot") && i + 1 < argc) {
            rc = shot(argv[++i]);
        } else {
            fprintf(stderr, "x_drive: cannot do \"%s\"\n", cmd);
            rc = 2;
        }
        if (rc) {
            XCloseDisplay(dpy);
            return rc;
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
