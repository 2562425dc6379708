/*
 * mkmusic.cpp: plays one of our note files (data/music/NN_name.notes)
 * with a small additive synthesiser and writes the result as a 22050 Hz
 * 16-bit stereo WAV file, the rate the program opens the mixer at. The
 * build then adds reverb with sox and encodes Ogg Vorbis with oggenc
 * (render.sh).
 *
 * Usage: orvanix-mkmusic NOTES OUT.wav
 *        orvanix-mkmusic --check NOTES...   (parse and measure only)
 *
 * Note files, one statement per line; '#' at the start of a word begins a
 * comment (elsewhere it is a sharp):
 *   title TEXT
 *   tempo BPM
 *   voice NAME INSTRUMENT [volume V] [pan P]      (pan -1 left to 1 right)
 *   section NAME ... end                          (lines "VOICE: tokens")
 *   play SECTION...                               (the form, in order)
 * Tokens: a note C4, F#3, Bb2; a chord C3+E3+G3; a rest r; each with an
 * optional length in beats after '/' (/2, /0.5, /.75), which the voice's
 * later tokens in the section keep (one beat to begin with); '!' after a token plays it louder, '?' softer;
 * "[ ... ]*N" repeats; '|' marks bars and is ignored. Every voice of a
 * section must last exactly as long as the others, which catches most
 * slips in the note data.
 */
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int RATE = 22050;
const double PI = 3.14159265358979323846;
const double TAIL = 4.0;                  /* seconds left for the last notes to ring */
const double MIN_LENGTH = 30, MAX_LENGTH = 90;

[[noreturn]] void die(const std::string &file, int line, const std::string &msg)
{
    if (line > 0)
        std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, msg.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", file.c_str(), msg.c_str());
    std::exit(1);
}

/* ---------------------------------------------------------------------- */
/* Instruments.                                                           */

struct Partial {
    double ratio, amp, decay; /* frequency ratio, level, decay per second */
};

struct Instrument {
    std::vector<Partial> partials;
    double attack;     /* seconds */
    double release;    /* seconds after the note's end (held instruments) */
    double ring;       /* plucked and struck instruments ring this long,
                          whatever the note's length; 0 for held ones */
    int copies;        /* detuned copies, for a choral width */
    double detune;     /* spread of the copies, as a frequency ratio */
    double vib_rate, vib_depth, vib_delay;
    double gain;
};

const std::map<std::string, Instrument> &instruments()
{
    static const std::map<std::string, Instrument> table = {
        /* A warm, slowly breathing chord bed. */
        {"pad", {{{1, 1, 0}, {2, 0.32, 0}, {3, 0.14, 0}, {4, 0.06, 0}, {5, 0.03, 0}},
                 0.9, 1.8, 0, 3, 0.0035, 0.18, 0.002, 0.0, 0.55}},
        /* Bowed strings, softer attack than the pad and a gentle vibrato. */
        {"strings", {{{1, 1, 0}, {2, 0.45, 0}, {3, 0.25, 0}, {4, 0.12, 0}, {5, 0.07, 0}, {6, 0.03, 0}},
                     0.35, 0.9, 0, 2, 0.002, 5.0, 0.003, 0.3, 0.5}},
        /* Plucked harp. */
        {"harp", {{{1, 1, 1.1}, {2, 0.45, 1.9}, {3, 0.2, 3.0}, {4, 0.1, 4.4}, {5, 0.05, 6.0}},
                  0.004, 0, 2.6, 1, 0, 0, 0, 0, 0.8}},
        /* A small bell, like a music box. */
        {"bell", {{{1, 1, 1.4}, {2, 0.22, 2.6}, {3.01, 0.08, 3.8}, {4.2, 0.1, 5.0}, {5.43, 0.04, 7.0}},
                  0.002, 0, 3.0, 1, 0, 0, 0, 0, 0.55}},
        /* Soft electric piano, damped when the note ends. */
        {"piano", {{{1, 1, 0.8}, {2, 0.35, 1.4}, {3, 0.12, 2.4}, {4, 0.05, 3.5}, {14, 0.015, 12}},
                   0.003, 0.35, 0, 1, 0, 0, 0, 0, 0.75}},
        /* Wooden bars. */
        {"marimba", {{{1, 1, 2.6}, {3.93, 0.2, 9}, {9.2, 0.04, 20}},
                     0.002, 0, 1.6, 1, 0, 0, 0, 0, 0.9}},
        /* Flute-like lead with a delayed vibrato. */
        {"flute", {{{1, 1, 0}, {2, 0.2, 0}, {3, 0.07, 0}, {4, 0.02, 0}},
                   0.09, 0.25, 0, 1, 0, 4.8, 0.0045, 0.25, 0.6}},
        /* Round bass, damped at the note's end. */
        {"bass", {{{1, 1, 0.5}, {2, 0.3, 1.1}, {3, 0.08, 2.0}},
                  0.015, 0.2, 0, 1, 0, 0, 0, 0, 0.9}},
    };
    return table;
}

/* ---------------------------------------------------------------------- */
/* The score.                                                             */

struct Note {
    double beat, beats; /* start and length, in beats from the section start */
    std::vector<int> keys; /* MIDI numbers; empty for a rest */
    double velocity;
};

struct Voice {
    std::string name;
    const Instrument *inst;
    double volume = 0.3, pan = 0;
};

struct Section {
    std::map<std::string, std::vector<Note>> notes; /* by voice name */
    std::map<std::string, double> length;           /* the length in force */
    double beats = 0;
};

struct Score {
    std::string title;
    double tempo = 0;
    std::vector<Voice> voices;
    std::map<std::string, Section> sections;
    std::vector<std::string> form;

    double beats() const
    {
        double b = 0;
        for (const auto &s : form)
            b += sections.at(s).beats;
        return b;
    }
    double seconds() const { return beats() * 60.0 / tempo + TAIL; }
};

bool parse_key(const std::string &s, int &key)
{
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7}; /* A B C D E F G */
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'G')
        return false;
    int k = steps[s[0] - 'A'];
    size_t i = 1;
    if (s[i] == '#') {
        k++;
        i++;
    } else if (s[i] == 'b') {
        k--;
        i++;
    }
    if (i + 1 != s.size() || s[i] < '0' || s[i] > '8')
        return false;
    key = 12 * (s[i] - '0' + 1) + k;
    return true;
}

/* Expands "[ ... ]*N" groups. */
std::vector<std::string> expand(const std::vector<std::string> &tokens, size_t &pos,
                                bool nested, const std::string &file, int line)
{
    std::vector<std::string> out;
    while (pos < tokens.size()) {
        const std::string &t = tokens[pos++];
        if (t == "[") {
            std::vector<std::string> inner = expand(tokens, pos, true, file, line);
            const std::string &close = tokens[pos - 1];
            int n = std::atoi(close.c_str() + 2);
            if (n < 1 || n > 64)
                die(file, line, "bad repeat count in \"" + close + "\"");
            for (int i = 0; i < n; i++)
                out.insert(out.end(), inner.begin(), inner.end());
        } else if (t.compare(0, 2, "]*") == 0) {
            if (!nested)
                die(file, line, "\"" + t + "\" without \"[\"");
            return out;
        } else if (t != "|") {
            out.push_back(t);
        }
    }
    if (nested)
        die(file, line, "\"[\" without \"]*N\"");
    return out;
}

void parse_voice_line(Section &sec, const std::string &voice, const std::string &text,
                      const std::string &file, int line)
{
    std::istringstream in(text);
    std::vector<std::string> raw;
    for (std::string t; in >> t;)
        raw.push_back(t);
    size_t pos = 0;
    std::vector<std::string> tokens = expand(raw, pos, false, file, line);

    std::vector<Note> &notes = sec.notes[voice];
    double beat = notes.empty() ? 0 : notes.back().beat + notes.back().beats;
    double &length = sec.length.emplace(voice, 1.0).first->second;
    for (std::string t : tokens) {
        double velocity = 1;
        while (!t.empty() && (t.back() == '!' || t.back() == '?')) {
            velocity *= t.back() == '!' ? 1.25 : 0.65;
            t.pop_back();
        }
        size_t slash = t.find('/');
        if (slash != std::string::npos) {
            char *end;
            std::string num = t.substr(slash + 1);
            length = std::strtod(num.c_str(), &end);
            if (num.empty() || *end || !(length > 0) || length > 64)
                die(file, line, "bad length in \"" + t + "\"");
            t.resize(slash);
        }
        Note n{beat, length, {}, velocity};
        if (t != "r") {
            std::string part;
            std::istringstream chord(t);
            while (std::getline(chord, part, '+')) {
                int key;
                if (!parse_key(part, key))
                    die(file, line, "bad note \"" + part + "\"");
                n.keys.push_back(key);
            }
        }
        notes.push_back(n);
        beat += length;
    }
}

Score parse(const std::string &file)
{
    std::ifstream in(file);
    if (!in)
        die(file, 0, "cannot open");
    Score sc;
    std::string text;
    int line = 0;
    Section *sec = nullptr;
    std::string sec_name;
    int sec_line = 0;
    auto close_section = [&]() {
        double beats = -1;
        for (const auto &v : sec->notes) {
            double b = v.second.empty() ? 0 : v.second.back().beat + v.second.back().beats;
            if (beats < 0)
                beats = b;
            else if (std::fabs(b - beats) > 1e-6)
                die(file, sec_line, "section " + sec_name + ": voice " + v.first + " lasts " +
                                        std::to_string(b) + " beats, another " +
                                        std::to_string(beats));
        }
        sec->beats = beats < 0 ? 0 : beats;
        sec = nullptr;
    };
    while (std::getline(in, text)) {
        line++;
        /* '#' after a blank starts a comment; inside a token it is a sharp. */
        for (size_t i = 0; i < text.size(); i++)
            if (text[i] == '#' && (i == 0 || std::isspace((unsigned char)text[i - 1]))) {
                text.resize(i);
                break;
            }
        std::istringstream words(text);
        std::string word;
        if (!(words >> word))
            continue;
        if (sec) {
            if (word == "end") {
                close_section();
                continue;
            }
            size_t colon = text.find(':');
            if (colon == std::string::npos)
                die(file, line, "want \"VOICE: notes\" or \"end\"");
            std::istringstream vn(text.substr(0, colon));
            std::string voice;
            vn >> voice;
            bool known = false;
            for (const auto &v : sc.voices)
                known = known || v.name == voice;
            if (!known)
                die(file, line, "unknown voice \"" + voice + "\"");
            parse_voice_line(*sec, voice, text.substr(colon + 1), file, line);
        } else if (word == "title") {
            std::getline(words >> std::ws, sc.title);
        } else if (word == "tempo") {
            if (!(words >> sc.tempo) || sc.tempo < 30 || sc.tempo > 200)
                die(file, line, "tempo wants 30 to 200 beats a minute");
        } else if (word == "voice") {
            Voice v;
            std::string inst;
            if (!(words >> v.name >> inst))
                die(file, line, "want \"voice NAME INSTRUMENT\"");
            auto it = instruments().find(inst);
            if (it == instruments().end())
                die(file, line, "unknown instrument \"" + inst + "\"");
            v.inst = &it->second;
            for (std::string key; words >> key;) {
                double val;
                if (!(words >> val) || (key != "volume" && key != "pan") ||
                    (key == "pan" && std::fabs(val) > 1) || (key == "volume" && (val < 0 || val > 1)))
                    die(file, line, "bad voice setting \"" + key + "\"");
                (key == "pan" ? v.pan : v.volume) = val;
            }
            sc.voices.push_back(v);
        } else if (word == "section") {
            if (!(words >> sec_name) || sc.sections.count(sec_name))
                die(file, line, "want a new section name");
            sec = &sc.sections[sec_name];
            sec_line = line;
        } else if (word == "play") {
            for (std::string s; words >> s;) {
                if (!sc.sections.count(s))
                    die(file, line, "no section \"" + s + "\" before this line");
                sc.form.push_back(s);
            }
        } else {
            die(file, line, "unknown statement \"" + word + "\"");
        }
    }
    if (sec)
        die(file, sec_line, "section " + sec_name + " has no \"end\"");
    if (sc.title.empty() || sc.tempo == 0 || sc.form.empty())
        die(file, 0, "a note file needs a title, a tempo and a play line");
    double len = sc.seconds();
    if (len < MIN_LENGTH || len > MAX_LENGTH)
        die(file, 0, "lasts " + std::to_string(len) + " seconds; tracks last 30 to 90");
    return sc;
}

/* ---------------------------------------------------------------------- */
/* Synthesis.                                                             */

/* Sine by table, the phase a 32-bit fraction of a turn. */
const int TABLE_BITS = 13;
const int TABLE = 1 << TABLE_BITS;
const int FRAC_BITS = 32 - TABLE_BITS;
std::vector<float> sine_table;

inline float sine(uint32_t phase)
{
    uint32_t i = phase >> FRAC_BITS;
    float f = (float)(phase & ((1u << FRAC_BITS) - 1)) * (1.0F / (float)(1u << FRAC_BITS));
    return sine_table[i] + (sine_table[i + 1] - sine_table[i]) * f;
}

inline uint32_t turns(double t)
{
    return (uint32_t)(int64_t)std::llround((t - std::floor(t)) * 4294967296.0);
}

/* A fixed sequence of small variations, so that every build sounds the
 * same while the notes do not sound mechanical. */
struct Jitter {
    uint32_t s;
    double next() /* -1 to 1 */
    {
        s = s * 1664525u + 1013904223u;
        return (double)(s >> 8) / (double)(1u << 23) - 1.0;
    }
};

void play_note(std::vector<float> &left, std::vector<float> &right, const Voice &v,
               int key, double start, double length, double velocity)
{
    const Instrument &in = *v.inst;
    double freq = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    double end = in.ring > 0 ? in.ring : length + in.release;
    long first = (long)(start * RATE);
    long count = (long)(end * RATE);
    if (first + count > (long)left.size())
        count = (long)left.size() - first;
    if (count <= 0)
        return;
    double angle = (v.pan + 1) * PI / 4;
    double level = v.volume * in.gain * velocity / std::sqrt((double)in.copies);
    double gl = std::cos(angle) * level, gr = std::sin(angle) * level;

    /* The vibrato, as a factor on every partial's frequency. */
    std::vector<float> vib((size_t)count, 1.0F);
    if (in.vib_depth > 0)
        for (long i = 0; i < count; i++) {
            double t = (double)i / RATE;
            if (t > in.vib_delay) {
                double fade = std::fmin(1.0, (t - in.vib_delay) / 0.4);
                vib[(size_t)i] = (float)(1 + in.vib_depth * fade * sine(turns(in.vib_rate * t)));
            }
        }

    std::vector<float> buf((size_t)count, 0.0F);
    for (int c = 0; c < in.copies; c++) {
        double spread = in.copies > 1 ? in.detune * (2.0 * c / (in.copies - 1) - 1) : 0;
        for (const Partial &p : in.partials) {
            double f = freq * p.ratio * (1 + spread);
            if (f > RATE * 0.45)
                continue;
            uint32_t phase = turns(0.25 * c);
            float step = (float)(f / RATE * 4294967296.0);
            float amp = (float)p.amp, fall = (float)std::exp(-p.decay / RATE);
            for (long i = 0; i < count; i++) {
                buf[(size_t)i] += amp * sine(phase);
                phase += (uint32_t)(step * vib[(size_t)i]);
                amp *= fall;
            }
        }
    }
    for (long i = 0; i < count; i++) {
        double t = (double)i / RATE;
        double env = t < in.attack ? std::sin(0.5 * PI * t / in.attack) : 1.0;
        if (in.ring > 0) {
            if (t > in.ring - 0.3) /* no click where the ringing is cut */
                env *= (in.ring - t) / 0.3;
        } else if (t > length) {
            double r = 1 - (t - length) / in.release;
            env *= r * r;
        }
        double s = buf[(size_t)i] * env;
        left[(size_t)(first + i)] += (float)(s * gl);
        right[(size_t)(first + i)] += (float)(s * gr);
    }
}

bool write_wav(const std::string &path, const std::vector<float> &left,
               const std::vector<float> &right)
{
    float peak = 1e-9F;
    for (size_t i = 0; i < left.size(); i++)
        peak = std::fmax(peak, std::fmax(std::fabs(left[i]), std::fabs(right[i])));
    double scale = 0.7 * 32767 / peak; /* headroom for the reverb */
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    auto le = [f](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++)
            std::fputc((int)((v >> (8 * i)) & 0xff), f);
    };
    uint32_t data = (uint32_t)left.size() * 4;
    std::fputs("RIFF", f);
    le(36 + data, 4);
    std::fputs("WAVEfmt ", f);
    le(16, 4);
    le(1, 2);
    le(2, 2);
    le(RATE, 4);
    le(RATE * 4, 4);
    le(4, 2);
    le(16, 2);
    std::fputs("data", f);
    le(data, 4);
    for (size_t i = 0; i < left.size(); i++) {
        le((uint32_t)(int16_t)std::lrint(left[i] * scale) & 0xffff, 2);
        le((uint32_t)(int16_t)std::lrint(right[i] * scale) & 0xffff, 2);
    }
    return std::fclose(f) == 0;
}

void render(const Score &sc, const std::string &out)
{
    sine_table.resize(TABLE + 1);
    for (int i = 0; i <= TABLE; i++)
        sine_table[(size_t)i] = (float)std::sin(2 * PI * i / TABLE);

    size_t total = (size_t)(sc.seconds() * RATE) + 1;
    std::vector<float> left(total, 0.0F), right(total, 0.0F);
    double spb = 60.0 / sc.tempo;
    Jitter jit{0x6f72766e};
    double at = 0; /* beats */
    for (const std::string &name : sc.form) {
        const Section &sec = sc.sections.at(name);
        for (const Voice &v : sc.voices) {
            auto it = sec.notes.find(v.name);
            if (it == sec.notes.end())
                continue;
            for (const Note &n : it->second) {
                double start = (at + n.beat) * spb + 0.006 * (1 + jit.next());
                double vel = n.velocity * (1 + 0.08 * jit.next());
                for (int key : n.keys)
                    play_note(left, right, v, key, start, n.beats * spb, vel);
            }
        }
        at += sec.beats;
    }
    if (!write_wav(out, left, right))
        die(out, 0, "cannot write");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && !std::strcmp(argv[1], "--check")) {
        for (int i = 2; i < argc; i++) {
            Score sc = parse(argv[i]);
            std::printf("%s: \"%s\", %.1f seconds\n", argv[i], sc.title.c_str(), sc.seconds());
        }
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NOTES OUT.wav\n       %s --check NOTES...\n",
                     argv[0], argv[0]);
        return 2;
    }
    render(parse(argv[1]), argv[2]);
    return 0;
}
