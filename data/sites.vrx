AOL NetFind
Excite
HotBot
Infoseek
Lycos
Magellan
Vexlor Search
Webcrawler
Alta Vista
Yahoo
Meta Data
Lycos UK
Lycos Germany
Lycos Sweden
Intersearch
Infospace
Fireball
Eule
Scrub The Web
Northern Light
Austronaut
Ariana
Anzwers
Euro Seek Links
