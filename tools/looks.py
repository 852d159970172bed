"""What the scene generators share about how things look: the procedural models an object shows
(see render/models) and the paint of the garage's vehicles, which the garage, the cargo levels and
mode 2 show alike.
"""

# Until every window draws models, an object with a model also carries a plain shape in its place,
# the model's box as a box, a flat as a plane. A window that draws models draws the model instead.
FALLBACK_SHAPES = True


def _r(v):
    return round(float(v), 3)


def _v(vals):
    return [_r(v) for v in vals]


def model(kind, size, color, variant=0, fallback="box"):
    """The components that show a procedural model standing on the object's origin, `size` metres
    across, high and long. The fallback box is centred on the origin and twice the model's height:
    its half above the ground is the model's box."""
    m = {"type": "Model", "kind": kind, "size": _v(size), "color": _v(color)}
    if variant:
        m["variant"] = int(variant)
    if not FALLBACK_SHAPES or fallback is None:
        return [m]
    if fallback == "plane":
        return [m, {"type": "Shape", "kind": "plane", "size": _v((size[0], 0, size[2])), "color": _v(color)}]
    return [m, {"type": "Shape", "kind": fallback, "size": _v((size[0], 2 * size[1], size[2])), "color": _v(color)}]


# The garage's vehicles in its order: the model each is and its paint.
VEHICLE_LOOKS = [
    ("box_truck", (0.85, 0.2, 0.15, 1)),
    ("tipper", (0.95, 0.75, 0.1, 1)),
    ("tanker", (0.15, 0.35, 0.75, 1)),
    ("road_train", (0.2, 0.55, 0.3, 1)),
]
