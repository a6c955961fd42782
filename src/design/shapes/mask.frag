#version 440
// A picture kept where a mask covers it, at a saturation between grey (0)
// and its own colour (1).

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    // Where the mask lies in this item (x, y, width, height, as parts of it).
    vec4 frame;
    // 0: no mask, the whole picture shows.
    float masked;
    float saturation;
};

// The picture, covering this whole item.
layout(binding = 1) uniform sampler2D source;
layout(binding = 2) uniform sampler2D mask;

void main() {
    vec4 colour = texture(source, qt_TexCoord0);
    float grey = (colour.r + colour.g + colour.b) / 3.0;
    colour.rgb = mix(vec3(grey), colour.rgb, saturation);
    float keep = 1.0;
    if (masked > 0.5) {
        vec2 at = (qt_TexCoord0 - frame.xy) / frame.zw;
        keep = at.x >= 0.0 && at.y >= 0.0 && at.x <= 1.0 && at.y <= 1.0 ? texture(mask, at).a : 0.0;
    }
    fragColor = colour * keep * qt_Opacity;
}
