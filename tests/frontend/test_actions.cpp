/*
 * Every key a game acts on can be sent from the handheld: by its buttons
 * (pointer or cursor mode, digit entry, the undo and redo chords) or by
 * an entry of the pause menu's game actions; and the help texts name no
 * key the handheld cannot send.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "recording_drawing.h"

namespace {

/* A game with a puzzle to probe: its record, a position, a draw state of
 * the preferred size, and the digit range its puzzle announced. */
struct Probe {
    const game *g;
    game_params *params = nullptr;
    game_state *state = nullptr;
    RecordingDrawing rec;
    drawing *dr = nullptr;
    game_drawstate *ds = nullptr;
    int w = 0, h = 0;
    int min_digit = 0, max_digit = -1;

    Probe(const game *g_, const char *param_text) : g(g_)
    {
        params = g->default_params();
        if (param_text)
            g->decode_params(params, param_text);
        random_state *rs = random_new("actions", 7);
        char *aux = nullptr;
        min_digit_to_input = 0;
        max_digit_to_input = -1;
        char *desc = g->new_game_desc(params, rs, &aux, false);
        random_free(rs);
        sfree(aux);
        state = g->new_game(nullptr, params, desc);
        sfree(desc);
        min_digit = min_digit_to_input;
        max_digit = max_digit_to_input;
        dr = drawing_new(&RecordingDrawing::api_minimal, nullptr, rec.handle());
        ds = g->game_new_drawstate(dr, state);
        g->game_compute_size(params, g->preferred_tilesize, &w, &h);
        g->game_set_size(dr, ds, params, g->preferred_tilesize);
    }
    ~Probe()
    {
        g->game_free_drawstate(dr, ds);
        drawing_free(dr);
        g->free_game(state);
        g->free_params(params);
    }
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;
};

/* The interface states keys are tried in: each is reached from a new
 * interface state by these keys at the middle of the board. */
const std::vector<std::vector<int>> situations = {
    {},
    {CURSOR_RIGHT, CURSOR_DOWN},
    {CURSOR_RIGHT, CURSOR_SELECT},
    {CURSOR_RIGHT, CURSOR_SELECT2},
    {MOUSE_PRESS_LEFT, MOUSE_RELEASE_LEFT},
    {MOUSE_PRESS_RIGHT, MOUSE_RELEASE_RIGHT},
};

/* What one key did in one situation: the move text (null for none) and
 * the drawing of the position with the interface state afterwards. */
struct Outcome {
    bool acted = false;
    std::string move, picture;
};

std::string picture_of(Probe &p, const game_state *s, const game_ui *ui)
{
    game_drawstate *ds = p.g->game_new_drawstate(p.dr, s);
    p.g->game_set_size(p.dr, ds, p.params, p.g->preferred_tilesize);
    p.rec.clear();
    p.g->game_redraw(p.dr, ds, nullptr, s, 1, ui, 0.0F, 0.0F);
    std::ostringstream o;
    for (const DrawCall &c : p.rec.calls) {
        o << c.op;
        for (int a : c.args)
            o << ' ' << a;
        o << ' ' << c.text << '\n';
    }
    p.g->game_free_drawstate(p.dr, ds);
    return o.str();
}

/* The start position with the keys of a situation played at the board's
 * centre: the state and interface state they leave. */
void enter_situation(Probe &p, int situation, game_state *&s, game_ui *&ui)
{
    s = p.g->dup_game(p.state);
    ui = p.g->new_ui(s);
    for (int k : situations[situation]) {
        char *m = p.g->interpret_move(s, ui, p.ds, p.w / 2, p.h / 2, k);
        if (m && *m) {
            game_state *n = p.g->execute_move(s, m);
            if (n) {
                p.g->game_changed_state(ui, s, n);
                p.g->free_game(s);
                s = n;
            }
            sfree(m);
        }
    }
}

Outcome try_key(Probe &p, int situation, int key, bool with_picture)
{
    int x = p.w / 2, y = p.h / 2;
    game_state *s;
    game_ui *ui;
    enter_situation(p, situation, s, ui);
    Outcome out;
    char *m = p.g->interpret_move(s, ui, p.ds, x, y, key);
    if (m) {
        out.acted = true;
        out.move = m;
        if (*m)
            sfree(m);
        if (with_picture)
            out.picture = picture_of(p, s, ui);
    }
    p.g->free_ui(ui);
    p.g->free_game(s);
    return out;
}

/* The mid-end turns these into the select keys before a game sees them. */
bool never_reaches_a_game(int key)
{
    return key == '\n' || key == '\r' || key == ' ';
}

/* Keys the handheld's buttons send to a game. */
std::set<int> button_keys(const Probe &p)
{
    std::set<int> keys;
    for (int k = MOUSE_PRESS_LEFT; k <= CURSOR_SELECT2; k++)
        keys.insert(k); /* A, B, Y at the pointer; the joystick; A, B */
    for (char d : {'7', '1', '3', '9'})
        keys.insert(d | KEYMOD_KEYPAD); /* diagonals in cursor mode */
    keys.insert('u');  /* L + volume down */
    keys.insert(0x12); /* L + volume up */
    if (p.g->flags & REQUIRE_NUMPAD)
        for (int v = p.min_digit; v <= p.max_digit; v++)
            keys.insert(v >= 10 && v <= 35 ? 'a' + (v - 10) : ('0' + v) | KEYMOD_KEYPAD);
    return keys;
}

std::set<int> action_keys(const game *g)
{
    std::set<int> keys;
    int n = 0;
    const game_action *a = game_actions_for(g, &n);
    for (int i = 0; i < n; i++)
        keys.insert(a[i].key);
    return keys;
}

std::string key_name(int key)
{
    char buf[32];
    int base = key & ~KEYMOD_MASK;
    if (base >= 32 && base < 127)
        std::snprintf(buf, sizeof(buf), "'%c'|0x%x", base, key & KEYMOD_MASK);
    else
        std::snprintf(buf, sizeof(buf), "0x%x", key);
    return buf;
}

/* Every key code worth trying: the printable and control characters and
 * the pointer and cursor codes, bare and with each modifier. */
std::vector<int> all_keys()
{
    std::vector<int> keys;
    for (int mod : {0, (int)KEYMOD_FIRST, (int)KEYMOD_SECOND, (int)(KEYMOD_FIRST | KEYMOD_SECOND),
                    (int)KEYMOD_KEYPAD})
        for (int base = 1; base <= CURSOR_SELECT2; base++)
            if (base < 256 || base >= MOUSE_PRESS_LEFT)
                if (!never_reaches_a_game(base))
                    keys.push_back(base | mod);
    return keys;
}

/* A click (press and release) of a pointer button at a position: the
 * move it makes, "" for none. */
std::string click_move(Probe &p, int situation, int button, int x, int y)
{
    game_state *s;
    game_ui *ui;
    enter_situation(p, situation, s, ui);
    std::string move;
    for (int k : {button, button + (MOUSE_RELEASE_LEFT - MOUSE_PRESS_LEFT)}) {
        char *m = p.g->interpret_move(s, ui, p.ds, x, y, k);
        if (m && *m) {
            move = m;
            sfree(m);
        }
    }
    p.g->free_ui(ui);
    p.g->free_game(s);
    return move;
}

/* The keys a game acts on that the handheld cannot send and that act
 * like nothing it can send: a key making a move is matched by a key or a
 * click anywhere making the same move; a key that only changes the
 * interface by a key leaving the same picture. A key with a modifier
 * that acts as the bare key is left to the bare key. */
std::vector<std::string> unreachable_keys(Probe &p)
{
    std::set<int> reach = button_keys(p), actions = action_keys(p.g);
    std::vector<std::string> missing;
    for (int key : all_keys()) {
        if (reach.count(key) || actions.count(key))
            continue;
        for (int s = 0; s < (int)situations.size(); s++) {
            Outcome o = try_key(p, s, key, false);
            if (!o.acted)
                continue;
            o = try_key(p, s, key, true);
            bool same = false;
            if (key & KEYMOD_MASK) {
                Outcome bare = try_key(p, s, key & ~KEYMOD_MASK, true);
                same = bare.acted && bare.move == o.move && bare.picture == o.picture;
            }
            /* A random move (a jumble) is matched by one of its kind. */
            bool random = try_key(p, s, key, false).move != o.move;
            std::set<int> candidates = reach;
            candidates.insert(actions.begin(), actions.end());
            for (int r : candidates) {
                if (same || IS_MOUSE_DRAG(r) || IS_MOUSE_RELEASE(r))
                    continue; /* they follow a press */
                Outcome ro = try_key(p, s, r, true);
                same = ro.acted && (random ? ro.move.substr(0, 1) == o.move.substr(0, 1)
                                           : ro.move == o.move) &&
                       (!o.move.empty() || ro.picture == o.picture);
            }
            int step = p.g->preferred_tilesize / 4 > 1 ? p.g->preferred_tilesize / 4 : 1;
            for (int b = MOUSE_PRESS_LEFT; b <= MOUSE_PRESS_RIGHT && !same && !o.move.empty(); b++)
                for (int y = 0; y < p.h && !same; y += step)
                    for (int x = 0; x < p.w && !same; x += step)
                        same = click_move(p, s, b, x, y) == o.move;
            if (!same) {
                missing.push_back(key_name(key) + " in situation " + std::to_string(s));
                break;
            }
        }
    }
    return missing;
}

} // namespace

TEST(GameActions, EveryKeyAGameActsOnCanBeSentFromTheHandheld)
{
    for (int i = 0; i < gamecount; i++) {
        const game *g = gamelist[i];
        Probe p(g, nullptr);
        std::vector<std::string> missing = unreachable_keys(p);
        std::string text;
        for (const std::string &m : missing)
            text += " " + m + ";";
        EXPECT_TRUE(missing.empty()) << g->name << ":" << text;
    }
}

TEST(GameActions, EveryListedActionDoesSomethingInItsGame)
{
    for (int i = 0; i < gamecount; i++) {
        const game *g = gamelist[i];
        int n = 0;
        const game_action *a = game_actions_for(g, &n);
        if (!n)
            continue;
        Probe p(g, nullptr);
        for (int k = 0; k < n; k++) {
            bool acted = false;
            for (int s = 0; s < (int)situations.size() && !acted; s++)
                acted = try_key(p, s, a[k].key, false).acted;
            /* Scrolling needs a grid that wraps. */
            if (!acted && (a[k].key & KEYMOD_SECOND)) {
                Probe wrapping(g, "5x5w");
                for (int s = 0; s < (int)situations.size() && !acted; s++)
                    acted = try_key(wrapping, s, a[k].key, false).acted;
            }
            EXPECT_TRUE(acted) << g->name << ": " << a[k].name;
            EXPECT_LT(std::strlen(a[k].name), 32u) << "fits the menu line";
        }
    }
}

namespace {

/* START, then the main menu's Game Actions line and an action's line. */
void choose_action(Harness &h, int index)
{
    h.press(GP2X_BUTTON_START);
    ASSERT_EQ(current_screen, SCREEN_MAIN_MENU);
    h.click(14, 40);
    ASSERT_EQ(current_screen, SCREEN_GAME_ACTIONS);
    h.click(5 + index, 40);
}

std::string last_move(midend *me)
{
    int n = midend_statepos(me);
    const char *m = n > 1 ? midend_move_at(me, n - 1) : nullptr;
    return m ? m : "";
}

} // namespace

TEST(GameActions, ChosenInThePauseMenuTheyReachTheGame)
{
    Harness h;
    h.start(find_game("islelink"));
    int before = midend_statepos(h.fe->me);
    choose_action(h, 0); /* Hint */
    EXPECT_EQ(current_screen, SCREEN_GAME);
    EXPECT_EQ(midend_statepos(h.fe->me), before + 1);
    EXPECT_EQ(last_move(h.fe->me).substr(0, 1), "S") << "a hint counts as help";

    h.start(find_game("lessmore"));
    choose_action(h, 1); /* pencil marks everywhere */
    EXPECT_EQ(last_move(h.fe->me), "M");
    /* In cursor mode the cursor, once moved, stays shown: both actions
     * still act on the whole grid. */
    global_config->control_system = 1;
    h.start(find_game("lessmore"));
    h.press(GP2X_BUTTON_RIGHT);
    h.press(GP2X_BUTTON_DOWN);
    choose_action(h, 1);
    EXPECT_EQ(last_move(h.fe->me), "M");
    choose_action(h, 0); /* fill in what deduction finds */
    EXPECT_EQ(last_move(h.fe->me), "H");
    global_config->control_system = 0;

    /* On the doubled-resolution screen too. */
    h.start(find_game("depthwalk"));
    choose_action(h, 0); /* turn around */
    EXPECT_EQ(last_move(h.fe->me), "B");

    /* A game with no actions has no such line: the click stays put. */
    h.start(find_game("gapshift"));
    h.press(GP2X_BUTTON_START);
    h.click(14, 40);
    EXPECT_EQ(current_screen, SCREEN_MAIN_MENU);
    h.press(GP2X_BUTTON_START);

    /* Actions at the keyboard cursor are offered in cursor mode only. */
    h.start(find_game("campground"));
    h.press(GP2X_BUTTON_START);
    h.click(14, 40);
    EXPECT_EQ(current_screen, SCREEN_MAIN_MENU);
    h.press(GP2X_BUTTON_START);
    global_config->control_system = 1;
    h.press(GP2X_BUTTON_RIGHT); /* the cursor shows, on (1, 0) */
    choose_action(h, 1);        /* grass there */
    std::string m = last_move(h.fe->me);
    EXPECT_TRUE(m == "N1,0" || m.empty()) << m; /* nothing on a tree */
    /* Back to the main menu from the actions screen. */
    h.press(GP2X_BUTTON_START);
    h.click(14, 40);
    h.click(3, 40);
    EXPECT_EQ(current_screen, SCREEN_MAIN_MENU);
}

TEST(GameActions, DesktopLettersThatNoButtonTakesReachTheirActions)
{
    Harness h;
    h.start(find_game("islelink"));
    int before = midend_statepos(h.fe->me);
    h.key(SDLK_h, true);
    h.key(SDLK_h, false);
    h.run();
    EXPECT_EQ(midend_statepos(h.fe->me), before + 1);
    /* A letter of no action does nothing; in a menu none acts. */
    h.key(SDLK_q, true);
    h.key(SDLK_q, false);
    h.press(GP2X_BUTTON_START);
    h.key(SDLK_h, true);
    h.key(SDLK_h, false);
    h.run();
    EXPECT_EQ(midend_statepos(h.fe->me), before + 1);
    EXPECT_EQ(current_screen, SCREEN_MAIN_MENU);
}

TEST(GameActions, WirespinCursorModeYLocksTheCursorsTileNotThePointers)
{
    Harness h;
    h.start(find_game("wirespin"));
    global_config->control_system = 1;
    h.press(GP2X_BUTTON_RIGHT);
    h.press(GP2X_BUTTON_DOWN);
    /* The hidden pointer sits on another tile: the top-left one. */
    mouse_x = h.fe->ox + 20;
    mouse_y = h.fe->oy + 20;
    h.press(GP2X_BUTTON_Y);
    std::string locked = last_move(h.fe->me);
    ASSERT_EQ(locked.substr(0, 1), "L");
    EXPECT_NE(locked, "L0,0");
    /* The keyboard's own lock key names the same tile. */
    midend_process_key(h.fe->me, 0, 0, 's');
    EXPECT_EQ(last_move(h.fe->me), locked);
    /* With the pointer, Y locks the tile under it. */
    global_config->control_system = 0;
    h.press(GP2X_BUTTON_Y);
    EXPECT_EQ(last_move(h.fe->me), "L0,0");
}

namespace {

/* The text with what stands in parentheses or quotes taken out: there a
 * capital letter names a marker, a direction or an ID's field. */
std::string outside_brackets(const std::string &text)
{
    std::string out;
    int depth = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (c == '(')
            depth++;
        else if (c == ')' && depth > 0)
            depth--;
        else if (!quoted && depth == 0)
            out += c;
        else
            out += ' ';
    }
    return out;
}

} // namespace

TEST(GameActions, HelpTextsNameOnlyKeysThatReachTheGame)
{
    for (int i = 0; i < gamecount; i++) {
        const game *g = gamelist[i];
        std::ifstream in(std::string(ORVANIX_SOURCE_DIR) + "/data/help/" + g->help_id + ".txt");
        ASSERT_TRUE(in.good()) << g->help_id;
        std::stringstream all;
        all << in.rdbuf();
        std::string text = outside_brackets(all.str());
        EXPECT_EQ(text.find("Keyboard"), std::string::npos)
            << g->name << ": the handheld has none; name the desktop keys as such";
        for (size_t k = 0; k < text.size(); k++) {
            char c = text[k];
            bool word = std::isupper((unsigned char)c) &&
                        (k == 0 || !std::isalnum((unsigned char)text[k - 1])) &&
                        (k + 1 == text.size() || !std::isalnum((unsigned char)text[k + 1]));
            if (!word || std::strchr("ABXYLR", c))
                continue; /* the handheld's own buttons */
            /* Any other letter is a desktop key: one that reaches an
             * action of this game, and that no button takes. */
            int letter = std::tolower((unsigned char)c);
            EXPECT_LT(key_to_button((SDLKey)(SDLK_a + (letter - 'a'))), 0)
                << g->name << ": " << c;
            EXPECT_NE(desktop_action_key(g, letter), 0) << g->name << ": " << c;
            std::string around = text.substr(k > 60 ? k - 60 : 0, 70);
            EXPECT_NE(around.find("desktop"), std::string::npos)
                << g->name << ": " << c << " is named as a desktop key";
        }
    }
}
