var desc='<p>7075º½¿ÕÂÁ ³ÐÖØ150kg</p><p><img src="{{base}}/img/0121_desc1.jpg" align="absmiddle"></p><p><img src="{{base}}/img/0121_desc2.jpg" align="absmiddle"></p>';
