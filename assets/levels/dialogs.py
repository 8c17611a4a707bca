"""Dialogs and doors: the two forms of dialog (a prompt and a box; or one box) and the
door, as object trees. Used for the templates and, with their own words, by the levels."""
from kit import obj, sprite, box, rect, stretch, text, image, ISPR

CTRL = "controllers/items/"


def _box_panel(title, body, buttons, prefix, color="#1b263bf0", extra=(), extra_comps=()):
    """A dialog box at the bottom of the screen, above the stick and buttons, with a title,
    a text and buttons. body is one text or a list of pages; pages turn with Next, and a
    page that is still too long for the box is drawn smaller until it fits."""
    pages = list(body) if isinstance(body, (list, tuple)) else [body]
    p = prefix
    kids = [
        obj("Title", None, [rect((0.5, 1), (0, -12), (860, 44), (0.5, 1)), text(title, 30, "#ffd166")]),
        obj("Text", None, [rect((0.5, 1), (0, -58), (860, 112), (0.5, 1)),
                           text(pages[0], 24, "#f1f1f1", "Top", richText=True, bestFit=True, minFontSize=15)],
            id=f"{p}Text"),
        *buttons, *extra]
    comps = [rect((0.5, 0), (0, 280), (900, 284), (0.5, 0)), image("", color), *extra_comps]
    if len(pages) > 1:
        kids.append(_button("Next", 320, "Next", f"@{p}Panel/DialogPages", "Next", "#2e86c1", 180, id=f"{p}Next"))
        kids.append(obj("Page", None, [rect((0.5, 0), (-390, 30), (90, 30), (0.5, 0)),
                                       text(f"1/{len(pages)}", 20, "#9fb3c8")], id=f"{p}Page"))
        comps.append({"type": "DialogPages", "text": f"@{p}Text/Text", "pages": pages, "next": f"@{p}Next",
                      "counter": f"@{p}Page/Text"})
    return obj("Box", None, comps, kids, active=False, id=f"{p}Panel")


def _button(name, x, label, target, method, color="#2e86c1", width=220, id=None):
    return obj(name, None, [rect((0.5, 0), (x, 10), (width, 88), (0.5, 0)), image("", color),
                            {"type": "Button", "onClick": [{"target": target, "method": method}]}],
               [obj("Label", None, [stretch(), text(label, 24)])], id=id)


DIALOG_OPEN = "sounds/adventure/dialog_open.wav"
LEVEL_COMPLETE = "sounds/adventure/level_complete.wav"


def _cue(watched, clip, id):
    """A sound each time the watched part of a dialog comes into view; sits on the part's
    controller object, which stays active."""
    return ({"type": "ShowSound", "watched": watched, "sound": f"@{id}"},
            obj("Sound", None, [{"type": "SoundSource", "clip": clip, "volume": 0.6}], id=id))


def _summary(prefix, counters):
    """A line of the level's counts under the box's words: counters is a list of
    (counter id, name), or None for no line."""
    if not counters:
        return (), ()
    line = obj("Score", None, [rect((0.5, 1), (0, -120), (860, 40), (0.5, 1)), text("", 26, "#ffe082")],
               id=f"{prefix}Score")
    comp = {"type": "ScoreLine", "counters": [f"@{cid}Label/Text" for cid, _ in counters],
            "names": [name for _, name in counters], "label": f"@{prefix}Score/Text"}
    return [line], [comp]


def two_part(prefix, x, y, speaker, title, body, zone=(4, 3), look=ISPR + "speaker.svg"):
    """A speaker with a trigger zone; entering shows a prompt with a Talk button, which
    replaces it by the box; Close shuts the box; leaving the zone shuts both."""
    p = prefix
    prompt_cue, prompt_sound = _cue(f"@{p}Talk", DIALOG_OPEN, f"{p}PromptSound")
    box_cue, box_sound = _cue(f"@{p}Panel", DIALOG_OPEN, f"{p}BoxSound")
    return obj(f"{speaker}", (x, y), [
        sprite(look, 0.9, 1.5, 4),
        box(zone[0], zone[1], trigger=True),
        {"type": "DialogueAnimator", "startAnim": f"@{p}Prompt", "boxAnim": f"@{p}Box", "dm": f"@{p}Buttons"}], [
        obj("Prompt", None, [{"type": "AnimationController", "controller": CTRL + "Prompt.json"}, prompt_cue], [
            prompt_sound,
            obj("Bubble", (0.5, 1.25), [sprite(ISPR + "prompt.svg", 0.7, 0.7, 12)], active=False),
            obj("Canvas", None, [{"type": "Canvas", "sortOrder": 20, "fitInside": True}], [
                # Low in the middle, between the stick and the buttons, over the inventory's
                # row: the hero stands just under the screen's middle, and a prompt there
                # would sit on its body.
                obj("Talk", None, [rect((0.5, 0), (0, 90), (320, 88), (0.5, 0)), image("", "#27ae60"),
                                   {"type": "Button", "onClick": [{"target": f"@{p}Buttons/DialogueManager",
                                                                   "method": "StartDialogue"}]}],
                    [obj("Label", None, [stretch(), text(f"Talk to {speaker}", 26)])], active=False,
                    id=f"{p}Talk")])],
            id=f"{p}Prompt"),
        obj("Box", None, [{"type": "AnimationController", "controller": CTRL + "DialogBox.json"}, box_cue], [
            box_sound,
            obj("Canvas", None, [{"type": "Canvas", "sortOrder": BOX_ORDER, "fitInside": True}], [
                _box_panel(title, body, [_button("Close", 0, "Close", f"@{p}Buttons/DialogueManager",
                                                 "EndDialogue", "#7f8c8d")], p)])], id=f"{p}Box"),
        obj("Buttons", None, [{"type": "DialogueManager", "boxAnim": f"@{p}Box", "startAnim": f"@{p}Prompt"}],
            id=f"{p}Buttons")])


# Boxes draw over the play and the level's screen; the level's end box draws over every
# other box, so that a speaker's words never hide the way on.
BOX_ORDER = 21
END_BOX_ORDER = 30


def one_part(prefix, x, y, name, title, body, zone=(3, 3), look=ISPR + "speaker2.svg", extra_buttons=(),
             look_size=(0.9, 1.5), close=True, order=BOX_ORDER, summary=None):
    """A zone whose box opens as soon as the hero enters; its buttons (and a tap on the
    speaker) open and close the same box."""
    p = prefix
    buttons = list(extra_buttons)
    if close:
        buttons.append(_button("Close", 330 if buttons else 0, "Close", f"@{p}Buttons/dialog", "EndDialogue",
                               "#7f8c8d", 180))
    box_cue, box_sound = _cue(f"@{p}Panel", LEVEL_COMPLETE if order == END_BOX_ORDER else DIALOG_OPEN,
                              f"{p}BoxSound")
    return obj(name, (x, y), [
        sprite(look, look_size[0], look_size[1], 4),
        box(zone[0], zone[1], trigger=True),
        {"type": "dialoganim", "open": f"@{p}Box", "dm": f"@{p}Buttons"},
        {"type": "PointerBindings", "click": [{"target": f"@{p}Buttons/dialog", "method": "StartDialogue"}]}], [
        obj("Box", None, [{"type": "AnimationController", "controller": CTRL + "SignBox.json"}, box_cue], [
            box_sound,
            obj("Canvas", None, [{"type": "Canvas", "sortOrder": order, "fitInside": True}],
                # The end box is solid: nothing left open beneath it shows through.
                [_box_panel(title, body, buttons, p, "#1b263b" if order == END_BOX_ORDER else "#1b263bf0",
                            *_summary(p, summary))])],
            id=f"{p}Box"),
        obj("Buttons", None, [{"type": "dialog", "open": f"@{p}Box"}], id=f"{p}Buttons")])


def door(name, x, floor):
    """A door the hero walks through: its touch opens it for a few seconds."""
    return obj(name, (x, floor + 0.8), [box(1.0, 1.6, trigger=True), {"type": "door"}], [
        obj("Look", None, [sprite(ISPR + "door_closed.svg", 1.0, 1.6, 2),
                           {"type": "AnimationController", "controller": CTRL + "Door.json"}])])


def controllers():
    """The controller files of the dialogs and the door, by resource path."""
    def shower(param, paths):
        hidden = [{"path": q, "property": "active", "keys": [[0, False]]} for q in paths]
        shown = [{"path": q, "property": "active", "keys": [[0, True]]} for q in paths]
        shown += [{"path": q, "property": "scale", "keys": [[0, [0.85, 0.85, 1]], [0.12, [1, 1, 1]]]} for q in paths]
        return {"parameters": [{"name": param, "type": "bool"}],
                "states": [{"name": "Hidden", "clip": {"tracks": hidden}},
                           {"name": "Shown", "clip": {"length": 0.12, "tracks": shown}}],
                "transitions": [
                    {"from": "Hidden", "to": "Shown", "conditions": [{"param": param, "value": True}]},
                    {"from": "Shown", "to": "Hidden", "conditions": [{"param": param, "value": False}]}]}

    def image_track(img):
        return {"component": "SpriteDrawer", "field": "image", "keys": [[0, img]]}

    door_ctrl = {
        "parameters": [{"name": "Anim", "type": "int"}],
        "states": [{"name": "Closed", "clip": {"tracks": [image_track(ISPR + "door_closed.svg")]}},
                   {"name": "Open", "clip": {"length": 4, "tracks": [image_track(ISPR + "door_open.svg")]}}],
        # The door reacts to the one-frame pulse; a new pulse while open keeps it open.
        "transitions": [
            {"from": "Closed", "to": "Open", "conditions": [{"param": "Anim", "op": "==", "value": 1}]},
            {"from": "Open", "to": "Open", "conditions": [{"param": "Anim", "op": "==", "value": 1}],
             "canTransitionToSelf": True},
            {"from": "Open", "to": "Closed", "exitTime": 1}]}
    return {"Door": door_ctrl, "Prompt": shower("startOpen", ["Bubble", "Canvas/Talk"]),
            "DialogBox": shower("boxOpen", ["Canvas/Box"]), "SignBox": shower("open", ["Canvas/Box"])}
