var desc='<p>¾ü¹æ·ÀË¤ ´ÅÎü²»µô</p><p><img src="{{base}}/img/0118_desc1.jpg" align="absmiddle"></p>';
