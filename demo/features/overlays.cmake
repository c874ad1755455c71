# The overlays tour (scripts/overlays.txt): a face portrait beside the speaker's messages and an
# overlay picture that glides across the room, both with masks of the same shapes.
picture(face01 172 172
        "fill=000000;circle=86,96,70,3a2418;circle=86,110,56,f4dcc8;circle=64,104,7,302020;circle=108,104,7,302020;rect=74,140,24,5,c05050"
        "fill=000000;circle=86,96,70,ffffff;circle=86,110,56,ffffff")
picture(ovl01 240 120
        "fill=000000;rect=8,8,224,104,f0e0a0;rect=16,16,208,88,c08040;circle=60,60,30,fff4d0"
        "fill=000000;rect=8,8,224,104,ffffff")
list(APPEND CHIP_MEMBERS ${PIC}/face01.zok ${PIC}/face01.msk ${PIC}/ovl01.zok ${PIC}/ovl01.msk)
